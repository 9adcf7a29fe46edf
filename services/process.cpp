// The clock, the random generator, standard output and error, and the
// process's own safety at start-up.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "services/platform.h"
#include "services/services.h"
#include "system/system.h"

namespace {
std::mt19937 randomEngine;
}

void PrepareProcess() { SysPrepareProcess(); }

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

// Spelled out rather than left to a standard library's distribution, which
// differs between libraries: a seed makes the same world on every target.
// Multiplying a 32-bit draw by the span and keeping the high half, with the
// few low halves that would favour some values drawn again, is exact.
int RandomBetween(int low, int high) {
  const uint32_t span = static_cast<uint32_t>(int64_t{high} - low + 1);
  if (span == 0) return static_cast<int>(static_cast<uint32_t>(low) + static_cast<uint32_t>(randomEngine()));
  uint64_t product = uint64_t{static_cast<uint32_t>(randomEngine())} * span;
  if (static_cast<uint32_t>(product) < span) {
    const uint32_t threshold = (0u - span) % span;
    while (static_cast<uint32_t>(product) < threshold)
      product = uint64_t{static_cast<uint32_t>(randomEngine())} * span;
  }
  return static_cast<int>(int64_t{low} + static_cast<int64_t>(product >> 32));
}

void WriteStdoutLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  SysWriteStdout(line);
}
