// The fault seam of the file services: which call of which step is to fail,
// the write during which the process stops, and the gate that holds writes.
#include "system/file_faults.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>

namespace {

// The calls are counted by whichever thread writes: the autosave's writer and
// the main thread may each be replacing a file of their own.
struct Tfault {
  int nth = 0;  // 0: never
  int error = 0;
  std::atomic<int> calls = 0;
};
Tfault faults[kFileStepCount];
int exitWriteNth = 0;
int exitWriteStatus = 0;
std::atomic<int> writesSinceExitInjected = 0;

// Held writes wait on this gate; the test that holds them opens it.
std::mutex gateLock;
std::condition_variable gateOpened;
bool writesHeld = false;
int writesWaiting = 0;

void WaitAtGate() {
  std::unique_lock lock(gateLock);
  if (!writesHeld) return;
  ++writesWaiting;
  gateOpened.wait(lock, [] { return !writesHeld; });
  --writesWaiting;
}

}  // namespace

void InjectFileFault(TfileStep step, int nth, int error) {
  faults[step].nth = nth;
  faults[step].error = error;
  faults[step].calls = 0;
}

void InjectExitDuringWrite(int nth, int status) {
  exitWriteNth = nth;
  exitWriteStatus = status;
  writesSinceExitInjected = 0;
}

void HoldFileWrites() {
  std::lock_guard lock(gateLock);
  writesHeld = true;
}

void ReleaseFileWrites() {
  {
    std::lock_guard lock(gateLock);
    writesHeld = false;
  }
  gateOpened.notify_all();
}

int FileWritesHeld() {
  std::lock_guard lock(gateLock);
  return writesWaiting;
}

void ClearFileFaults() {
  for (int step = 0; step < kFileStepCount; ++step) InjectFileFault(static_cast<TfileStep>(step), 0, 0);
  exitWriteNth = 0;
  exitWriteStatus = 0;
  writesSinceExitInjected = 0;
  ReleaseFileWrites();
}

bool FileFaultInjected(TfileStep step) {
  Tfault& f = faults[step];
  const int call = ++f.calls;
  if (f.nth == 0 || call != f.nth) return false;
  errno = f.error;
  return true;
}

bool ExitDuringThisWrite(int& status) {
  if (++writesSinceExitInjected != exitWriteNth) {
    WaitAtGate();
    return false;
  }
  status = exitWriteStatus;
  return true;
}
