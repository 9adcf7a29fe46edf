// The autosave: a schedule on the step clock, the world's bytes taken between
// steps, and one writing thread that takes the newest bytes it is given.
#include "shell/autosave.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "game/world.h"
#include "services/savefile.h"
#include "services/services.h"
#include "services/streams.h"
#include "system/system.h"

namespace {

// ---- The writing thread: shared with the main thread under `jobLock` ----------------

struct Tjob {
  ToutStream bytes;
  std::string file;
};

std::mutex jobLock;
std::condition_variable changed;
std::optional<Tjob> waiting;  // the newest bytes not yet taken by the writer
bool writing = false;         // the writer is putting a job on disk
ToutStream lastWritten;       // what the last autosave that succeeded wrote
bool stopping = false;
std::thread writer;

// The player hears of a failing autosave once, until an autosave succeeds
// again. Touched by the writer, and by StartAutosaves while there is none.
bool failureReported = false;

void Report(const TreplaceResult& result) {
  if (result.outcome == TreplaceResult::kReplaced) {
    failureReported = false;
    return;
  }
  if (failureReported) return;
  failureReported = true;
  const std::string what =
      result.outcome == TreplaceResult::kNotSynced
          ? "autosaved the game to \"" + result.file + "\", but could not make it safe on disk: "
          : "cannot autosave the game to \"" + result.file + "\": ";
  WriteStderrLine(what + result.reason + "; play goes on, and the game tries again");
}

// Puts one job on disk; the writer thread's work, and the main thread's only
// where no thread could be had.
TreplaceResult Write(const Tjob& job) {
  const TreplaceResult result = ReplaceFileQuietly(job.file.c_str(), job.bytes);
  Report(result);
  return result;
}

void WriteJobs() {
  std::unique_lock guard(jobLock);
  for (;;) {
    changed.wait(guard, [] { return waiting.has_value() || stopping; });
    // The save at quit supersedes whatever still waits.
    if (stopping) return;
    Tjob job = std::move(*waiting);
    waiting.reset();
    writing = true;
    guard.unlock();
    const TreplaceResult result = Write(job);
    guard.lock();
    if (result.outcome == TreplaceResult::kReplaced) lastWritten = std::move(job.bytes);
    writing = false;
    changed.notify_all();
  }
}

// Starts the writing thread, which takes the waiting job once the lock is let
// go; false where no thread can be had.
bool StartWriter() {
  if (!SysThreadsAvailable()) return false;
  try {
    writer = std::thread(WriteJobs);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

// Gives the writer the world's bytes, unless they are already on disk with
// nothing newer on its way there.
void Hand(Tjob job) {
  std::unique_lock guard(jobLock);
  if (stopping || (!waiting && !writing && job.bytes.bytes == lastWritten.bytes)) return;
  waiting = std::move(job);  // bytes still waiting are older: the newest win
  if (writer.joinable()) {
    changed.notify_all();
    return;
  }
  if (StartWriter()) return;
  // No thread to be had (the browser has none; a process limit, no memory):
  // the main thread writes this once, rather than lose the autosave.
  Tjob alone = std::move(*waiting);
  waiting.reset();
  guard.unlock();
  const bool written = Write(alone).outcome == TreplaceResult::kReplaced;
  guard.lock();
  if (written) lastWritten = std::move(alone.bytes);
}

// ---- The schedule and the bytes: main thread only -------------------------------

// Play since the last autosave, counted look by look: a clock seen going
// backwards adds nothing, and the play before it still counts.
int64_t playSinceAutosave = 0;
int64_t clockSeen = 0;
bool countsReported = false;

}  // namespace

void StartAutosaves() {
  std::lock_guard guard(jobLock);
  stopping = false;
  waiting.reset();
  lastWritten.bytes.clear();
  failureReported = false;
  playSinceAutosave = 0;
  clockSeen = ClockMillis();
  countsReported = false;
}

void AutosaveWhenDue() {
  const int64_t now = ClockMillis();
  playSinceAutosave += std::max<int64_t>(now - clockSeen, 0);
  clockSeen = now;
  if (playSinceAutosave >= kAutosaveMillis) AutosaveNow();
}

void AutosaveNow() {
  playSinceAutosave = 0;
  Tjob job{.bytes = {}, .file = SaveFileToWrite()};
  if (const char* problem = SerialiseWorld(job.bytes)) {
    if (!countsReported) WriteStderrLine("cannot autosave the game to \"" + job.file + "\": " + problem);
    countsReported = true;
    return;
  }
  Hand(std::move(job));
}

void AutosaveAndWait() {
  AutosaveNow();
  WaitForAutosaves();
}

void WaitForAutosaves() {
  std::unique_lock guard(jobLock);
  changed.wait(guard, [] { return (!waiting && !writing) || stopping; });
}

void FinishAutosaves() {
  {
    std::lock_guard guard(jobLock);
    stopping = true;
  }
  changed.notify_all();
  // A write in progress ends first: two writers never share the save.
  if (writer.joinable()) writer.join();
}
