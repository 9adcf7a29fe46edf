// The clock, the random generator, standard output and error, and the
// process's own safety at start-up.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <random>
#include <string>

#include "services/platform.h"
#include "services/services.h"

namespace {
std::mt19937 randomEngine;

// Standard output or error may be a pipe whose reader has gone: a write must
// then fail with EPIPE rather than end the game before it can save.
void IgnoreBrokenPipes() {
  static bool ignored = false;
  if (ignored) return;
  std::signal(SIGPIPE, SIG_IGN);
  ignored = true;
}

// A pipe nobody reads, or a terminal paused by the player, must not freeze the
// game: the line is dropped instead of waiting for room.
bool StdoutHasRoom() {
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  while (true) {
    const int ready = poll(&out, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    return ready == 1 && (out.revents & POLLOUT) != 0;
  }
}

// A game started with standard input, output or error closed would hand
// those numbers to the first files it opens (the save's folder, the display
// connection), and "generator spawned" would be written into them. Closed
// ones are opened on /dev/null.
void KeepStandardStreamsOpen() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace

void PrepareProcess() {
  IgnoreBrokenPipes();
  KeepStandardStreamsOpen();
}

int64_t ClockMillis() { return PlatformMillis(); }

int64_t MillisSince(int64_t& since) {
  const int64_t now = ClockMillis();
  since = std::min(since, now);
  return now - since;
}

void WriteStderrLine(std::string_view text) {
  const std::string line = "PIGMENTBURGH: " + std::string(text) + "\n";
  std::fputs(line.c_str(), stderr);
}

void SeedRandom(uint32_t seed) { randomEngine.seed(seed); }

int RandomBetween(int low, int high) { return std::uniform_int_distribution<int>(low, high)(randomEngine); }

void WriteStdoutLine(std::string_view text) {
  IgnoreBrokenPipes();
  std::string line(text);
  line += "\r\n";
  const char* data = line.data();
  size_t left = line.size();
  while (left > 0) {
    if (!StdoutHasRoom()) return;
    const ssize_t written = write(STDOUT_FILENO, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // no console, closed pipe, full disk: the line is lost
    data += written;
    left -= static_cast<size_t>(written);
  }
}
