// Standard output captured byte for byte: the descriptor is pointed at a
// temporary file, opened binary, and put back afterwards.
#include "tests/support/stdout_capture.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {
std::FILE* capture = nullptr;
int keptStdout = -1;
std::filesystem::path capturePath;
}  // namespace

void BeginStdoutCapture() {
  std::fflush(stdout);
  capturePath = std::filesystem::temp_directory_path() /
                ("pigment-stdout-" + std::to_string(static_cast<long>(getpid())) + ".bin");
  capture = std::fopen(capturePath.string().c_str(), "w+b");
  if (capture == nullptr) return;
  keptStdout = dup(1);
  dup2(fileno(capture), 1);
}

std::string EndStdoutCapture() {
  if (capture == nullptr) return {};
  std::fflush(stdout);
  dup2(keptStdout, 1);
  close(keptStdout);
  keptStdout = -1;
  std::string bytes;
  std::rewind(capture);
  for (int c = std::fgetc(capture); c != EOF; c = std::fgetc(capture)) bytes.push_back(static_cast<char>(c));
  std::fclose(capture);
  capture = nullptr;
  std::error_code ignored;
  std::filesystem::remove(capturePath, ignored);
  return bytes;
}
