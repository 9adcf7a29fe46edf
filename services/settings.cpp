// The player's settings: a small text file beside the save, read at start-up
// and written when a setting changes, always whole.
#include "services/settings.h"

#include <cstdint>

#include "services/savefile.h"
#include "services/services.h"
#include "services/streams.h"

namespace {

constexpr const char* kSettingsName = "settings";
constexpr std::string_view kFullScreenKey = "fullscreen";
// A settings file is a line or two; anything much longer is not one of ours,
// and is not read to its end.
constexpr size_t kLongestSettings = 4096;

// Spaces around keys and values, and the carriage returns an editor may add,
// do not count.
std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r";
  const size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

bool ParseFlag(std::string_view value, bool& flag) {
  if (value != "0" && value != "1") return false;
  flag = value == "1";
  return true;
}

bool ParseLine(std::string_view line, Tsettings& settings) {
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  const std::string_view key = Trimmed(line.substr(0, equals));
  const std::string_view value = Trimmed(line.substr(equals + 1));
  if (key == kFullScreenKey) return ParseFlag(value, settings.fullScreen);
  return false;
}

}  // namespace

std::string FormatSettings(const Tsettings& settings) {
  return std::string(kFullScreenKey) + "=" + (settings.fullScreen ? "1" : "0") + "\n";
}

bool ParseSettings(std::string_view text, Tsettings& settings) {
  settings = Tsettings{};
  bool understood = true;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && !ParseLine(line, settings)) understood = false;
  }
  return understood;
}

std::string SettingsFile() { return BesideSave(kSettingsName); }

Tsettings LoadSettings() {
  const std::string file = SettingsFile();
  TinStream in;
  std::string reason;
  switch (OpenExisting(in, file.c_str(), kOpenForReading, reason)) {
    case kFileAbsent: return {};
    case kFileRefused:
      WriteStderrLine("cannot read the settings \"" + file + "\": " + reason +
                      "; the game starts with its defaults");
      return {};
    case kFileOpened: break;
  }
  std::string text;
  uint8_t byte = 0;
  while (text.size() <= kLongestSettings && ReadU8(in, byte)) text.push_back(static_cast<char>(byte));
  CloseStream(in);
  Tsettings settings;
  const bool tooLong = text.size() > kLongestSettings;
  if (!ParseSettings(tooLong ? std::string_view() : text, settings) || tooLong) {
    WriteStderrLine("the settings \"" + file +
                    "\" say what the game does not understand; it is read as the defaults and written anew");
    StoreSettings(settings);
  }
  return settings;
}

bool StoreSettings(const Tsettings& settings) {
  const std::string file = SettingsFile();
  const std::string text = FormatSettings(settings);
  const ToutStream out{.bytes = {text.begin(), text.end()}};
  const TreplaceResult result = ReplaceFileQuietly(file.c_str(), out);
  // Not yet flushed to the disk, the file is in place for the next start all the same.
  if (result.outcome != TreplaceResult::kNotReplaced) return true;
  WriteStderrLine("cannot keep the settings in \"" + result.file + "\": " + result.reason + "; play goes on");
  return false;
}
