// Writing a file whole or not at all, the same steps on every system: the
// temporary file beside the target, its flush, the move into place and the
// clearing of temporary files a killed game left. The calls each system
// makes its own way are in its file (system/replace.h).
#include "system/replace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "system/file_faults.h"
#include "system/system.h"

namespace {

// A fault the tests injected comes as an errno value, and says what it says
// on every system.
bool Injected(TfileStep step, std::string& reason) {
  if (!FileFaultInjected(step)) return false;
  reason = std::strerror(errno);
  return true;
}

// ".save.1234.tmp" beside "save": hidden where a leading dot hides, and
// naming the process that writes it.
std::string TempName(const std::string& folder, const std::string& base, uint64_t pid) {
  return SysJoin(folder, "." + base + "." + std::to_string(pid) + ".tmp");
}

// A game killed while saving leaves its temporary file behind; the next save
// clears those of processes that have ended (never one still writing).
void RemoveStaleTemps(const std::string& folder, const std::string& base) {
  const std::string prefix = "." + base + ".";
  for (const std::string& name : NamesStartingWith(folder, prefix)) {
    if (name.size() <= prefix.size() + 4 || !name.ends_with(".tmp")) continue;
    const std::string_view digits =
        std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - 4);
    if (digits.size() > 10 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const uint64_t pid = std::stoull(std::string(digits));
    if (pid > 0 && pid != OwnProcessId() && ProcessEnded(pid)) RemoveFile(SysJoin(folder, name));
  }
}

bool WriteAll(TsysFile file, std::span<const uint8_t> bytes, std::string& reason) {
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t chunk = std::min(bytes.size() - done, kWriteChunk);
    int status = 0;
    if (ExitDuringThisWrite(status)) {
      // A process that dies here leaves a partial temporary file and nothing else.
      std::string ignored;
      WriteSome(file, bytes.data() + done, chunk / 2, ignored);
      EndAtOnce(status);
    }
    if (Injected(kStepWrite, reason)) return false;
    const int64_t written = WriteSome(file, bytes.data() + done, chunk, reason);
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

// Writes the temporary file completely and flushes it to the disk; on
// failure it is removed again.
bool WriteTemp(const std::string& temp, const std::string& like, std::span<const uint8_t> bytes,
               std::string& reason) {
  TsysFile file = kNoFile;
  if (Injected(kStepCreateTemp, reason) || !CreateTemp(temp, like, file, reason)) return false;
  bool written =
      WriteAll(file, bytes, reason) && !Injected(kStepSync, reason) && FlushFile(file, temp, reason);
  // Closing reports errors of delayed writes on some file systems.
  std::string closeReason;
  if (!CloseFile(file, closeReason) && written) {
    reason = closeReason;
    written = false;
  }
  if (!written) RemoveFile(temp);
  return written;
}

TreplaceResult Failed(TreplaceResult::Toutcome outcome, const std::string& file, const std::string& reason) {
  return TreplaceResult{.outcome = outcome, .file = file, .reason = reason};
}

}  // namespace

TreplaceResult SysReplaceFile(const char* name, std::span<const uint8_t> bytes) {
  std::string target;
  std::string reason;
  if (!FollowLinks(name, target, reason)) return Failed(TreplaceResult::kNotReplaced, name, reason);
  if (!TargetReplaceable(target, reason)) return Failed(TreplaceResult::kNotReplaced, target, reason);
  const std::string folder = FolderOf(target);
  RemoveStaleTemps(folder, LastPartOf(target));
  const std::string temp = TempName(folder, LastPartOf(target), OwnProcessId());
  if (!WriteTemp(temp, target, bytes, reason)) return Failed(TreplaceResult::kNotReplaced, target, reason);
  if (Injected(kStepRename, reason) || !MoveOver(temp, target, reason)) {
    RemoveFile(temp);
    return Failed(TreplaceResult::kNotReplaced, target, reason);
  }
  if (!FlushFolder(folder, reason)) return Failed(TreplaceResult::kNotSynced, target, reason);
  // Where the system keeps files elsewhere, the save is made only there.
  if (!StoreFolder(folder, bytes.size(), reason)) return Failed(TreplaceResult::kNotReplaced, target, reason);
  return {.outcome = TreplaceResult::kReplaced, .file = target, .reason = {}};
}

TnewFileResult SysWriteNewFile(const std::string& name, std::span<const uint8_t> bytes, std::string& reason) {
  if (NameInUse(name)) return kNewFileNameTaken;
  const std::string temp = TempName(FolderOf(name), LastPartOf(name), OwnProcessId());
  if (!WriteTemp(temp, {}, bytes, reason)) return kNewFileFailed;
  const TnewFileResult result = MoveToFreeName(temp, name, reason);
  if (result == kNewFileWritten && !StoreFolder(FolderOf(name), bytes.size(), reason)) return kNewFileFailed;
  return result;
}
