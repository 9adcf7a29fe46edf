// What differs between operating systems, behind one interface: the clock, the
// process and its standard output, folders, files and their all-or-nothing
// replacement, the lock that keeps one copy of the game per save, and the
// system's notices that the session ends. Each system has a file of its own
// (system_linux.cpp, system_windows.cpp, system_web.cpp); the POSIX file calls
// that Linux shares with the browser are in system_posix.cpp, and the steps of
// replacing a file, the same on every system, in replace.cpp.
// Paths are UTF-8 everywhere; a system that names files otherwise converts at
// its own calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// ---- The process --------------------------------------------------------------

// Makes the process safe to run as a game, once at start-up before any file
// is opened: a vanished reader of standard output must not end it, closed
// standard streams must not be handed out as files, the clock must have its
// finest resolution.
void SysPrepareProcess();

// Milliseconds on a clock that never goes back and ticks every millisecond,
// counting the time the machine spends suspended where the system can tell
// it: the world runs on the wall clock. The count does not start with the
// process, so a seed taken from it differs from run to run.
int64_t SysMillis();
// Microseconds on a monotonic clock, and a sleep until such a time: for
// pacing frames to the display.
int64_t SysMicros();
void SysSleepUntilMicros(int64_t deadline);

// Writes the bytes on standard output without ever waiting for a reader: what
// cannot be written at once (a full pipe nobody reads, a paused terminal, no
// standard output at all) is dropped.
void SysWriteStdout(std::string_view bytes);

// Whether the game may start a thread of its own (the browser has none).
bool SysThreadsAvailable();

// ---- The system's notices that the session ends ---------------------------------

// Catches, from now on, the system's requests to end the game (Linux: SIGTERM,
// SIGINT, SIGHUP; Windows: Ctrl+C, a closed console, a logout or shutdown
// told to the console). Called once at start-up, before the window system is
// started. A notice is only noted; the game reads the note between steps.
void SysCatchEndNotices();
// The first notice received since start-up (or since SysForgetEndNotices): a
// number of the system's own, never 0; 0 when none came.
int SysEndNotice();
void SysForgetEndNotices();

// ---- Folders ----------------------------------------------------------------------

// The folder that holds the program's executable, by full path without a
// trailing separator; empty when the system cannot tell.
std::string SysExecutableFolder();
// The game's folder among the player's own data, made when first needed:
// $XDG_DATA_HOME/pigmentburgh (by default ~/.local/share/pigmentburgh) on
// Linux, %APPDATA%\pigmentburgh on Windows; empty when the system knows none.
std::string SysPlayerDataFolder();
// The player's pictures folder, by full path, where screenshots go: the
// desktop's own (XDG_PICTURES_DIR as `xdg-user-dir PICTURES` reports it,
// else ~/Pictures) on Linux, the Pictures known folder on Windows; empty when
// the system knows none. It may not exist yet.
std::string SysPicturesFolder();
// The working directory; empty when the system cannot tell.
std::string SysCurrentFolder();
bool SysChangeFolder(const std::string& folder, std::string& reason);
// `name` inside `folder`, with the system's separator.
std::string SysJoin(const std::string& folder, std::string_view name);
// Makes `folder` and every missing folder above it, each new one the player's
// alone. What is in the way shows when the folder is tried for writing.
void SysMakeFolders(const std::string& folder);
// Whether anything has that name (a link to nothing included).
bool SysExists(const std::string& path);
// Whether this process may make new files in `folder`, as the system sees it
// now: its permissions, a read-only medium. False, with the system's reason,
// when it may not or when there is no such folder.
bool SysCanWriteIn(const std::string& folder, std::string& reason);

// ---- Files ------------------------------------------------------------------------

enum TopenMode {
  kOpenForReading,
  kOpenForUpdate,  // reading and writing: the file is to be written back
};
enum TopenResult {
  kFileOpened,
  kFileAbsent,   // nothing by that name, or a link to nothing
  kFileRefused,  // something is there, but it cannot be read as a file of ours
};

// An open file; kNoFile when none.
using TsysFile = intptr_t;
constexpr TsysFile kNoFile = -1;

// Opens an existing regular file, never creating or truncating it, and never
// waiting (a pipe by that name cannot hold the game up). A file that cannot be
// opened in `mode` (one the player may not read, a read-only one opened for
// update: "it may be read but not written (...)") and anything that is not a
// regular file (a directory, a pipe) is refused with the system's reason.
TopenResult SysOpenExisting(const char* name, TopenMode mode, TsysFile& file, std::string& reason);
// Reads up to `size` bytes: how many were read, 0 at the end of the file, -1
// when the read failed.
int64_t SysRead(TsysFile file, uint8_t* bytes, size_t size);
void SysClose(TsysFile file);

// What SysReplaceFile did, and for a failure which file and why.
struct TreplaceResult {
  enum Toutcome {
    kReplaced,
    kNotReplaced,  // the old file, if any, is as it was
    kNotSynced,    // the new file is in place, but a power cut could still undo that
  };
  Toutcome outcome = kReplaced;
  std::string file;    // the file meant: the end of any symbolic link
  std::string reason;  // the system's reason, for a failure
};
// Replaces the file `name` with exactly `bytes`, so that a crash, a kill, a
// power cut or a full disk at any moment leaves either the old file or the
// new one, never a mixture: the bytes go to a temporary file beside the
// target, which is flushed to the disk and only then put in the target's
// place, itself made to last. A read-only target, an unwritable folder or any
// failing step leaves the old file untouched and no temporary file behind.
// Temporary files left by a game that was killed while saving are cleared.
// Says nothing to the player. Safe to call from a thread of its own, one
// call at a time for each file: the autosave's writer may replace the save
// while the main thread replaces the settings. Consults the fault seam
// (system/file_faults.h) at each step.
TreplaceResult SysReplaceFile(const char* name, std::span<const uint8_t> bytes);

enum TnewFileResult {
  kNewFileWritten,
  kNewFileNameTaken,  // something by that name is there, or came meanwhile: nothing was written
  kNewFileFailed,
};
// Writes `bytes` to the new file `name`, whole or not at all, and never over
// anything that is there: a file written by another program, or by another
// copy of the game in the same moment, is never replaced. A failure leaves no
// file and no temporary file behind, with the system's reason in `reason`.
// Consults the fault seam (system/file_faults.h) at each step of writing, and
// at kStepRename for putting the file in its place.
TnewFileResult SysWriteNewFile(const std::string& name, std::span<const uint8_t> bytes, std::string& reason);

// ---- One copy of the game per save --------------------------------------------------

enum TlockResult {
  kLockTaken,
  kLockHeld,         // another process holds it: another copy of the game
  kLockUnavailable,  // the folder cannot be locked at all
};
// Locks `folder` for this process, so that a second copy of the game on the
// same save can tell. The system lets go of the lock when the process ends,
// however it ends. kLockUnavailable comes with the system's reason.
TlockResult SysLockFolder(const char* folder, std::string& reason);
// Lets go of the lock, if this process holds one.
void SysUnlockFolder();
