// The fault seam of the file services: tests make chosen system calls fail as
// a full disk or a read-only medium would, stop the process in the middle of a
// write as a kill would, hold writes as a stalled disk would, or see what a
// power cut would leave of the files written. The system files consult it
// before each step and note each flush; in a game nothing is ever injected
// or recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The steps of replacing a file, in the order they are made, and the question
// whether a folder may be written. A system without one of them (Windows
// makes the rename last by itself, with no folder to flush) never asks it.
enum TfileStep {
  kStepCheckTarget,  // opening the existing file for writing, to see that it may be
  kStepCreateTemp,   // creating the temporary file in the target's folder
  kStepWrite,        // one write of at most kWriteChunk bytes
  kStepSync,         // flushing the temporary file to the disk and closing it
  kStepRename,       // putting the temporary file in the target's place
  kStepSyncDir,      // flushing the folder, so that the rename survives a power cut
  kStepCheckFolder,  // asking whether new files may be made in a folder
  kFileStepCount
};

// The size of one write to the system; a save of more bytes takes several.
constexpr size_t kWriteChunk = 4096;

// ---- For tests ----------------------------------------------------------------------

// Makes the nth call of `step` from now on (the next one is 1) fail with the
// errno value `error`, as a full disk or a read-only medium would.
void InjectFileFault(TfileStep step, int nth, int error);
// Makes the process stop with `status` during the nth write from now on,
// after half of that write's bytes have reached the file, as a kill would.
void InjectExitDuringWrite(int nth, int status);
// Makes every write to a file wait from now on until ReleaseFileWrites, as a
// slow or stalled disk would; FileWritesHeld tells how many writes wait now.
void HoldFileWrites();
void ReleaseFileWrites();
int FileWritesHeld();
// Forgets every injected fault, lets held writes go and stops recording.
void ClearFileFaults();

// Records from now on what the system files make, flush and rename, as a
// disk that keeps only what it was told to keep: a file's bytes last once
// the file is flushed, a new or changed name once its folder is flushed (on
// Windows, once the move is written through).
void RecordFlushes();
// What a power cut now would leave under the name `path`: `before`, what it
// held when the recording started, while no lasting name change reached it;
// else the file moved there, with its bytes when they were flushed and none
// when they were not.
std::vector<uint8_t> AfterPowerCut(const std::string& path, const std::vector<uint8_t>& before);

// ---- For the system files -------------------------------------------------------------

// Counts a call of `step`: true, with errno set to the injected error, when
// this call is to fail.
bool FileFaultInjected(TfileStep step);
// Before each write: waits while writes are held, and tells whether this is
// the write during which the process is to stop, with which status.
bool ExitDuringThisWrite(int& status);
// Each done, as the system call that did it returned: a file made, its bytes
// flushed, a file moved to another name in `folder`, a folder's names flushed.
void NoteFileMade(const std::string& path);
void NoteFileFlushed(const std::string& path);
void NoteFileMoved(const std::string& from, const std::string& to, const std::string& folder);
void NoteFolderFlushed(const std::string& folder);
