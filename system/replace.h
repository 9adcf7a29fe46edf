// The calls of one operating system that writing a file whole or not at all
// needs (system/replace.cpp holds the steps, the same on every system). Each
// system file defines them; paths are UTF-8, and a failing call gives the
// system's reason in `reason`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "system/system.h"

// The file a name stands for: the end of any symbolic link, which may not
// exist yet. False when the links cannot be followed (a loop).
bool FollowLinks(const char* name, std::string& target, std::string& reason);
// Refuses a target that exists but may not be replaced: a folder, anything
// that is not a regular file, a file the player may not write. True when it
// may be replaced or is not there. Consults the fault seam at kStepCheckTarget.
bool TargetReplaceable(const std::string& target, std::string& reason);
// Whether something surely has that name now.
bool NameInUse(const std::string& name);

// The folder a path is in ("." for a bare name), and its last part.
std::string FolderOf(const std::string& path);
std::string LastPartOf(const std::string& path);
// The names in `folder` that start with `prefix`.
std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix);

// This process's number, and whether the process of that number has ended
// for sure (one that may run, another user's included, has not).
uint64_t OwnProcessId();
bool ProcessEnded(uint64_t pid);
void RemoveFile(const std::string& path);
// Ends the process at once with `status`, as a kill would: nothing is flushed.
[[noreturn]] void EndAtOnce(int status);

// Makes the temporary file `temp`, this process's own, to be written and
// never shared meanwhile; a leftover of that name is replaced. With `like`
// naming an existing file, the new one gets its owner and permission bits
// where the system has them.
bool CreateTemp(const std::string& temp, const std::string& like, TsysFile& file, std::string& reason);
// One write of at most kWriteChunk bytes: how many were taken; 0 (the disk
// full) or -1 with the reason.
int64_t WriteSome(TsysFile file, const uint8_t* bytes, size_t size, std::string& reason);
// Flushes the file's bytes to the disk; noted in the fault seam's record.
bool FlushFile(TsysFile file, const std::string& path, std::string& reason);
bool CloseFile(TsysFile file, std::string& reason);
// Puts `temp` in the place of `target`, replacing what is there, in one
// step; noted in the fault seam's record.
bool MoveOver(const std::string& temp, const std::string& target, std::string& reason);
// Gives `temp` the name `name` only if nothing has it; the temporary file is
// gone afterwards either way. Consults the fault seam at kStepRename.
TnewFileResult MoveToFreeName(const std::string& temp, const std::string& name, std::string& reason);
// Makes the names last that were changed in `folder` where the system needs
// that asked for; noted in the fault seam's record.
bool FlushFolder(const std::string& folder, std::string& reason);
// Hands the files of `folder`, written and flushed, to the storage that keeps
// them beyond the process where that is not the disk (the browser's page
// storage: see system_web.cpp); nothing to do elsewhere. `bytes` is the size
// of what was just written, for a storage that can tell its room ahead.
bool StoreFolder(const std::string& folder, size_t bytes, std::string& reason);
