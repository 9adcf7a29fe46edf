// Save files for tests and a whole scripted run.
#include "tests/support/save_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "services/services.h"
#include "shell/game.h"
#include "tests/support/script.h"

// Every save made here is 5418 zero bytes except byte 0, so two of them differ by that byte alone.
Tbytes SaveWithRed(uint8_t red) {
  Tbytes bytes(5418, 0);
  bytes[0] = red;
  return bytes;
}

// A missing file gives an empty vector, because the stream that failed to open yields no bytes.
Tbytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Tbytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const Tbytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Holds file names only, without their folder, in sorted order.
// std::filesystem::directory_iterator throws when the folder does not exist.
std::set<std::string> Entries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(folder))
    names.insert(e.path().filename().string());
  return names;
}

int RunScriptedGame(std::string& errors, const std::filesystem::path& gameFolder) {
  script::Reset();
  // The game names files in UTF-8 on every system.
  const std::u8string folder = gameFolder.u8string();
  // The UTF-8 bytes are copied char8_t by char8_t into a std::string, unchanged.
  script::SetExecutableDirectory(std::string(folder.begin(), folder.end()));
  // With 600 frames as the limit, a run that never quits is failed and walked out rather than
  // hanging the suite.
  script::SetFrameLimit(600);
  script::KeyPress(10, kKeyEnter);
  script::Close(200);
  // Only what RunGame writes to standard error is captured.
  testing::internal::CaptureStderr();
  const int status = RunGame();
  errors = testing::internal::GetCapturedStderr();
  return status;
}
