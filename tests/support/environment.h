// Environment variables set or cleared for one test, and put back as they
// were when it ends.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TkeptEnvironment {
 public:
  TkeptEnvironment() = default;
  TkeptEnvironment(const TkeptEnvironment&) = delete;
  TkeptEnvironment& operator=(const TkeptEnvironment&) = delete;
  // Undoes the changes newest first, so a name changed twice ends as it was before the first
  // change: with A unset, Set(A, "1") then Set(A, "2") keeps (A, none) and then (A, "1"), and
  // undoing from the back leaves A unset.
  ~TkeptEnvironment() {
    for (auto kept = kept_.rbegin(); kept != kept_.rend(); ++kept)
      if (kept->second)
        setenv(kept->first.c_str(), kept->second->c_str(), 1);
      else
        unsetenv(kept->first.c_str());
  }
  void Set(const std::string& name, const std::string& value) {
    Keep(name);
    setenv(name.c_str(), value.c_str(), 1);
  }
  void Unset(const std::string& name) {
    Keep(name);
    unsetenv(name.c_str());
  }

 private:
  // Records the value the name has now, or none when it is unset. Set and Unset call this before
  // each change they make.
  void Keep(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    kept_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};
