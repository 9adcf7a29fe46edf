// The fault seam of the file services: which call of which step is to fail,
// the write during which the process stops, the gate that holds writes, and
// the record of what was flushed.
#include "system/file_faults.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>

#include "system/system.h"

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

// The record of flushes: each file made while recording is a node, found by
// its live name; a name lasts once its folder is flushed.
struct Tnode {
  bool flushed = false;
};
struct Tmove {
  std::string folder;
  std::string to;
};
std::mutex recordLock;
std::atomic<bool> recording = false;
std::vector<Tnode> nodes;
std::map<std::string, size_t> liveNames;     // name -> node
std::map<std::string, size_t> lastingNames;  // name -> node, as a power cut would leave it
std::vector<Tmove> unflushedMoves;

void StopRecording() {
  std::lock_guard lock(recordLock);
  recording = false;
  nodes.clear();
  liveNames.clear();
  lastingNames.clear();
  unflushedMoves.clear();
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  TsysFile file = kNoFile;
  std::string reason;
  if (SysOpenExisting(path.c_str(), kOpenForReading, file, reason) != kFileOpened) return bytes;
  uint8_t chunk[4096];
  for (int64_t got; (got = SysRead(file, chunk, sizeof chunk)) > 0;)
    bytes.insert(bytes.end(), chunk, chunk + got);
  SysClose(file);
  return bytes;
}

}  // namespace

void RecordFlushes() {
  StopRecording();
  recording = true;
}

std::vector<uint8_t> AfterPowerCut(const std::string& path, const std::vector<uint8_t>& before) {
  std::lock_guard lock(recordLock);
  const auto lasting = lastingNames.find(path);
  if (lasting == lastingNames.end()) return before;
  if (!nodes[lasting->second].flushed) return {};
  // Nothing writes a file after flushing it: its bytes now are those flushed.
  return FileBytes(path);
}

void NoteFileMade(const std::string& path) {
  if (!recording) return;
  std::lock_guard lock(recordLock);
  liveNames[path] = nodes.size();
  nodes.push_back({});
}

void NoteFileFlushed(const std::string& path) {
  if (!recording) return;
  std::lock_guard lock(recordLock);
  if (const auto live = liveNames.find(path); live != liveNames.end()) nodes[live->second].flushed = true;
}

void NoteFileMoved(const std::string& from, const std::string& to, const std::string& folder) {
  if (!recording) return;
  std::lock_guard lock(recordLock);
  const auto live = liveNames.find(from);
  if (live == liveNames.end()) return;
  liveNames[to] = live->second;
  liveNames.erase(from);
  unflushedMoves.push_back({folder, to});
}

void NoteFolderFlushed(const std::string& folder) {
  if (!recording) return;
  std::lock_guard lock(recordLock);
  std::erase_if(unflushedMoves, [&](const Tmove& move) {
    if (move.folder != folder) return false;
    if (const auto live = liveNames.find(move.to); live != liveNames.end())
      lastingNames[move.to] = live->second;
    return true;
  });
}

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
  StopRecording();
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
