// A clock shift for the end-to-end scenarios, preloaded into the real game with
// LD_PRELOAD: readings of CLOCK_MONOTONIC and CLOCK_BOOTTIME through
// clock_gettime move by the milliseconds written in the file that
// PIGMENT_CLOCK_SHIFT_FILE names, so a scenario can make the machine seem to
// have slept for hours, or its clock go back. A sleep until a time on one of
// those clocks (clock_nanosleep with TIMER_ABSTIME) waits until that shifted
// time, as it would on a clock that had really moved. Nothing else changes.
#include <dlfcn.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using TclockGettime = int (*)(clockid_t, timespec*);
using TclockNanosleep = int (*)(clockid_t, int, const timespec*, timespec*);

constexpr int64_t kNanosPerSecond = 1'000'000'000;
constexpr int64_t kNanosPerMilli = 1'000'000;
// The file is read again at most this often, in unshifted time: the game reads
// the clock thousands of times a second, and a scenario waits longer than this.
constexpr int64_t kRereadNanos = 20 * kNanosPerMilli;

std::atomic<int64_t> shiftMillis{0};
std::atomic<int64_t> lastRead{INT64_MIN};

TclockGettime RealClockGettime() {
  static const auto real = reinterpret_cast<TclockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
  return real;
}

TclockNanosleep RealClockNanosleep() {
  static const auto real = reinterpret_cast<TclockNanosleep>(dlsym(RTLD_NEXT, "clock_nanosleep"));
  return real;
}

int64_t Nanos(const timespec& t) { return int64_t{t.tv_sec} * kNanosPerSecond + t.tv_nsec; }

// Floor division, so a time below zero still has nanoseconds in 0..999,999,999.
timespec Timespec(int64_t nanos) {
  int64_t seconds = nanos / kNanosPerSecond;
  int64_t rest = nanos % kNanosPerSecond;
  if (rest < 0) {
    rest += kNanosPerSecond;
    --seconds;
  }
  return {static_cast<time_t>(seconds), static_cast<long>(rest)};
}

// A missing or unreadable file keeps the shift last read (0 at first): a
// scenario replaces the file by renaming, so a reader never sees half of it.
void ReadShift() {
  const char* path = std::getenv("PIGMENT_CLOCK_SHIFT_FILE");
  if (path == nullptr) return;
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return;
  long long millis = 0;
  if (std::fscanf(file, "%lld", &millis) == 1) shiftMillis.store(millis);
  std::fclose(file);
}

int64_t ShiftNanos(int64_t unshiftedNanos) {
  const int64_t last = lastRead.load();
  if (last == INT64_MIN || unshiftedNanos - last >= kRereadNanos) {
    lastRead.store(unshiftedNanos);
    ReadShift();
  }
  return shiftMillis.load() * kNanosPerMilli;
}

bool Shifted(clockid_t clock) { return clock == CLOCK_MONOTONIC || clock == CLOCK_BOOTTIME; }

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* time) {
  const TclockGettime real = RealClockGettime();
  if (real == nullptr) return -1;
  const int result = real(clock, time);
  if (result != 0 || !Shifted(clock)) return result;
  const int64_t nanos = Nanos(*time);
  *time = Timespec(nanos + ShiftNanos(nanos));
  return result;
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec* request, timespec* remain) {
  const TclockNanosleep real = RealClockNanosleep();
  if (real == nullptr) return ENOSYS;
  if ((flags & TIMER_ABSTIME) == 0 || !Shifted(clock)) return real(clock, flags, request, remain);
  const timespec unshifted = Timespec(Nanos(*request) - shiftMillis.load() * kNanosPerMilli);
  return real(clock, flags, &unshifted, remain);
}
