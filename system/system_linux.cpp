// Linux: the clock that counts suspended time, standard output that never
// waits, the signals that end a session, the executable's and the player's
// folders, the flushes that make a file last on the disk, and the lock that
// keeps one copy of the game per save. Files and folders are in
// system_posix.cpp.
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "system/file_faults.h"
#include "system/replace.h"
#include "system/system.h"

// ---- The process --------------------------------------------------------------

namespace {

// Standard output or error may be a pipe whose reader has gone: a write must
// then fail with EPIPE rather than end the game before it can save.
void IgnoreBrokenPipes() {
  static bool ignored = false;
  if (ignored) return;
  std::signal(SIGPIPE, SIG_IGN);
  ignored = true;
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

// A pipe nobody reads, or a terminal paused by the player, must not freeze the
// game: the bytes are dropped instead of waiting for room.
bool StdoutHasRoom() {
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  while (true) {
    const int ready = poll(&out, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    return ready == 1 && (out.revents & POLLOUT) != 0;
  }
}

int64_t Micros(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return int64_t{now.tv_sec} * 1'000'000 + now.tv_nsec / 1000;
}

}  // namespace

void SysPrepareProcess() {
  IgnoreBrokenPipes();
  KeepStandardStreamsOpen();
}

// Milliseconds since the machine started, the time it spent suspended
// included: a night with the lid closed is caught up on waking like any other
// absence. A kernel without that clock gets the monotonic one, which stops
// while suspended.
int64_t SysMillis() {
  timespec now{};
  if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

int64_t SysMicros() { return Micros(CLOCK_MONOTONIC); }

void SysSleepUntilMicros(int64_t deadline) {
  const timespec until{static_cast<time_t>(deadline / 1'000'000),
                       static_cast<long>(deadline % 1'000'000 * 1000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

void SysWriteStdout(std::string_view bytes) {
  IgnoreBrokenPipes();
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    if (!StdoutHasRoom()) return;
    const ssize_t written = write(STDOUT_FILENO, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // no console, closed pipe, full disk: the rest is lost
    data += written;
    left -= static_cast<size_t>(written);
  }
}

bool SysThreadsAvailable() { return true; }

// ---- The system's notices that the session ends ---------------------------------

namespace {

// SIGTERM: a logout, a shutdown, a kill; SIGINT: Ctrl+C; SIGHUP: the terminal
// that started the game was closed.
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Written by the handler on whichever thread the signal lands on (the
// autosave's writer, say) and read by the main thread.
std::atomic<int> endSignal = 0;
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch a lock-free atomic");

void NoteEndSignal(int number) {
  int none = 0;
  endSignal.compare_exchange_strong(none, number);
}

}  // namespace

void SysCatchEndNotices() {
  struct sigaction action {};
  action.sa_handler = NoteEndSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls resume: the note is read at the next step.
  action.sa_flags = SA_RESTART;
  for (const int number : kEndSignals) sigaction(number, &action, nullptr);
}

int SysEndNotice() { return endSignal.load(); }

void SysForgetEndNotices() { endSignal.store(0); }

// ---- Folders ----------------------------------------------------------------------

namespace {
constexpr const char* kDataFolderName = "pigmentburgh";
constexpr const char* kDataHomeBelowHome = ".local/share";
constexpr const char* kConfigHomeBelowHome = ".config";
constexpr const char* kUserDirsName = "user-dirs.dirs";
constexpr const char* kPicturesKey = "XDG_PICTURES_DIR";
constexpr const char* kPicturesBelowHome = "Pictures";
// The desktop's list of folders is a few lines; more is not read.
constexpr size_t kLongestUserDirs = 65536;

std::string WithoutTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.ends_with('/')) folder.pop_back();
  return folder;
}

// $HOME when it is a full path, else the home folder of the user's account;
// empty when neither is known.
std::string HomeFolder() {
  const char* fromEnvironment = std::getenv("HOME");
  if (fromEnvironment != nullptr && fromEnvironment[0] == '/') return WithoutTrailingSlashes(fromEnvironment);
  const passwd* user = getpwuid(getuid());
  if (user == nullptr || user->pw_dir == nullptr || user->pw_dir[0] != '/') return {};
  return WithoutTrailingSlashes(user->pw_dir);
}

// An XDG base folder: the variable when it is a full path, else `belowHome`
// in the home folder; empty without either.
std::string BaseFolder(const char* variable, const char* belowHome, const std::string& home) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  return home.empty() ? std::string() : SysJoin(home, belowHome);
}

// The whole of a small regular file, or nothing: opened without waiting, so
// that a pipe by that name cannot hold the game up.
std::string SmallFile(const std::string& name, size_t longest) {
  TsysFile file = kNoFile;
  std::string reason;
  if (SysOpenExisting(name.c_str(), kOpenForReading, file, reason) != kFileOpened) return {};
  std::string text(longest, '\0');
  size_t length = 0;
  int64_t got = 0;
  while (length < longest &&
         (got = SysRead(file, reinterpret_cast<uint8_t*>(&text[length]), longest - length)) > 0)
    length += static_cast<size_t>(got);
  SysClose(file);
  text.resize(got < 0 ? 0 : length);
  return text;
}

// The value of a line `XDG_PICTURES_DIR="$HOME/Pictures"` as the shell would
// read it: in double quotes, with \ before ", \, $ and `, and "$HOME" only
// at its start; empty when the line says something else.
std::string QuotedFolder(std::string_view value, const std::string& home) {
  if (!value.starts_with('"')) return {};
  value.remove_prefix(1);
  std::string folder;
  if (value.starts_with("$HOME")) {
    value.remove_prefix(5);
    if (home.empty() || !(value.starts_with('/') || value.starts_with('"'))) return {};
    folder = home;
  }
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '"') return folder.starts_with('/') ? folder : std::string();
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    folder += value[i];
  }
  return {};  // no closing quote
}

// The pictures folder that user-dirs.dirs names, the last such line winning
// as in the shell; empty where it names none, or the home folder itself (the
// desktop's way of saying that there is none).
std::string PicturesInUserDirs(const std::string& home) {
  const std::string config = BaseFolder("XDG_CONFIG_HOME", kConfigHomeBelowHome, home);
  if (config.empty()) return {};
  const std::string text = SmallFile(SysJoin(config, kUserDirsName), kLongestUserDirs);
  const std::string assignment = std::string(kPicturesKey) + "=";
  std::string pictures;
  std::string_view rest(text);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    if (!line.starts_with(assignment)) continue;
    const std::string folder = QuotedFolder(line.substr(assignment.size()), home);
    if (!folder.empty()) pictures = folder;
  }
  pictures = WithoutTrailingSlashes(pictures);
  return pictures == home ? std::string() : pictures;
}

}  // namespace

std::string SysExecutableFolder() {
  std::string path(512, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return {};
    if (static_cast<size_t>(length) < path.size()) {
      path.resize(static_cast<size_t>(length));
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

// $XDG_DATA_HOME/pigmentburgh when XDG_DATA_HOME is a full path, else
// ~/.local/share/pigmentburgh; empty when no home folder is known.
std::string SysPlayerDataFolder() {
  const std::string data = BaseFolder("XDG_DATA_HOME", kDataHomeBelowHome, HomeFolder());
  return data.empty() ? std::string() : SysJoin(data, kDataFolderName);
}

// The folder `xdg-user-dir PICTURES` reports, found as that command finds it:
// XDG_PICTURES_DIR in $XDG_CONFIG_HOME/user-dirs.dirs (by default
// ~/.config/user-dirs.dirs), else in the environment, and ~/Pictures where
// neither names one. The file is read here rather than by running the
// command: that is a shell script which runs whatever the file says, it may
// not be installed, and a process started from a running game could hold it
// up. Reading a few lines takes microseconds, and a pipe or a folder by the
// file's name is passed over at once.
std::string SysPicturesFolder() {
  const std::string home = HomeFolder();
  std::string pictures = PicturesInUserDirs(home);
  if (pictures.empty()) {
    const char* fromEnvironment = std::getenv(kPicturesKey);
    if (fromEnvironment != nullptr && fromEnvironment[0] == '/')
      pictures = WithoutTrailingSlashes(fromEnvironment);
    if (pictures == home) pictures.clear();
  }
  if (pictures.empty() && !home.empty()) pictures = SysJoin(home, kPicturesBelowHome);
  return pictures;
}

// ---- Files ----------------------------------------------------------------------------

namespace {
bool Fail(std::string& reason) {
  reason = std::strerror(errno);
  return false;
}
}  // namespace

bool FlushFile(TsysFile file, const std::string& path, std::string& reason) {
  if (fsync(static_cast<int>(file)) != 0) return Fail(reason);
  NoteFileFlushed(path);
  return true;
}

bool FlushFolder(const std::string& folder, std::string& reason) {
  if (FileFaultInjected(kStepSyncDir)) return Fail(reason);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(reason);
  // Some file systems cannot sync a folder; their renames are then as safe as they get.
  const bool synced = fsync(fd) == 0 || errno == EINVAL;
  if (!synced) Fail(reason);
  close(fd);
  if (synced) NoteFolderFlushed(folder);
  return synced;
}

// The disk keeps what was flushed to it: there is no storage beyond it.
bool StoreFolder(const std::string&, size_t, std::string&) { return true; }

// ---- One copy of the game per save --------------------------------------------------

// The lock is held by an open descriptor of the folder, so it needs no file of
// its own, works in a folder that cannot be written, and goes away with the
// process, a crash or a kill included: no stale lock can keep the player out.
namespace {
int lockedFolder = -1;  // the descriptor holding the lock; -1 when none
}

TlockResult SysLockFolder(const char* folder, std::string& reason) {
  SysUnlockFolder();
  const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return kLockUnavailable;
  }
  int locked = 0;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) {
    lockedFolder = fd;
    return kLockTaken;
  }
  const int error = errno;
  close(fd);
  if (error == EWOULDBLOCK) return kLockHeld;
  reason = std::strerror(error);
  return kLockUnavailable;
}

void SysUnlockFolder() {
  // Closing the only descriptor of the lock releases it.
  if (lockedFolder >= 0) close(lockedFolder);
  lockedFolder = -1;
}
