// Files and folders through POSIX calls, shared by Linux and the browser (whose
// file system Emscripten gives the same calls): opening and reading a save,
// replacing a file whole or not at all, and the folders around it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>

#include "system/file_faults.h"
#include "system/system.h"

// ---- Folders ----------------------------------------------------------------------

namespace {
constexpr mode_t kNewFolderMode = 0700;  // the player's own data is theirs alone
}

std::string SysCurrentFolder() {
  std::string folder(256, '\0');
  while (getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) return {};
    folder.resize(folder.size() * 2);
  }
  folder.resize(std::strlen(folder.c_str()));
  return folder;
}

bool SysChangeFolder(const std::string& folder, std::string& reason) {
  if (chdir(folder.c_str()) == 0) return true;
  reason = std::strerror(errno);
  return false;
}

std::string SysJoin(const std::string& folder, std::string_view name) {
  std::string joined = folder;
  if (!joined.ends_with('/')) joined += '/';
  return joined.append(name);
}

void SysMakeFolders(const std::string& folder) {
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), kNewFolderMode) != 0 && errno != EEXIST) return;
    if (slash == std::string::npos) return;
  }
}

bool SysExists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

bool SysCanWriteIn(const std::string& folder, std::string& reason) {
  // The effective ids decide, as they do for the writes themselves; the
  // trailing "." refuses a file that is not a folder.
  const std::string inside = folder + "/.";
  if (faccessat(AT_FDCWD, inside.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return true;
  reason = std::strerror(errno);
  return false;
}

// ---- Reading ------------------------------------------------------------------------

namespace {
constexpr const char* kNotRegular = "not a regular file";

// The system's reason for a failed open, and for a file refused for update
// although it may be read, that it is the writing that is not allowed.
std::string RefusalReason(const char* name, TopenMode mode) {
  const int error = errno;
  std::string reason = std::strerror(error);
  if (mode != kOpenForUpdate || (error != EACCES && error != EPERM && error != EROFS)) return reason;
  const int readable = open(name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (readable < 0) return reason;
  close(readable);
  return "it may be read but not written (" + reason + ")";
}

}  // namespace

TopenResult SysOpenExisting(const char* name, TopenMode mode, TsysFile& file, std::string& reason) {
  file = kNoFile;
  // Non-blocking, so that a pipe by that name cannot hold up the open.
  const int access = mode == kOpenForUpdate ? O_RDWR : O_RDONLY;
  const int fd = open(name, access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return kFileAbsent;
  if (fd < 0) {
    reason = RefusalReason(name, mode);
    return kFileRefused;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    reason = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : kNotRegular;
    close(fd);
    return kFileRefused;
  }
  file = fd;
  return kFileOpened;
}

int64_t SysRead(TsysFile file, uint8_t* bytes, size_t size) {
  for (;;) {
    const ssize_t got = read(static_cast<int>(file), bytes, size);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

void SysClose(TsysFile file) {
  if (file != kNoFile) close(static_cast<int>(file));
}

// ---- Replacing a file -----------------------------------------------------------------

namespace {

constexpr int kMaxLinkHops = 40;       // as the system allows before ELOOP
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as any new file
constexpr mode_t kPermissionBits = 07777;

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links from `name` to the file they end at, which may not
// exist yet. False, with errno set, on a loop or an unreadable link.
bool ResolveLinks(const char* name, std::string& target) {
  target = name;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info {};
    if (lstat(target.c_str(), &info) != 0) return errno == ENOENT;
    if (!S_ISLNK(info.st_mode)) return true;
    std::string link(static_cast<size_t>(std::max<off_t>(info.st_size, 0)) + 256, '\0');
    const ssize_t length = readlink(target.c_str(), link.data(), link.size());
    if (length < 0) return false;
    if (static_cast<size_t>(length) >= link.size()) {  // the link grew under us
      errno = ENAMETOOLONG;
      return false;
    }
    link.resize(static_cast<size_t>(length));
    target = link.starts_with('/') ? link : DirectoryOf(target) + "/" + link;
  }
  errno = ELOOP;
  return false;
}

ssize_t WriteOnce(int fd, const uint8_t* data, size_t size) {
  int exitStatus = 0;
  if (ExitDuringThisWrite(exitStatus)) {
    // A process that dies here leaves a partial temporary file and nothing else.
    const ssize_t ignored = write(fd, data, size / 2);
    (void)ignored;
    _exit(exitStatus);
  }
  if (FileFaultInjected(kStepWrite)) return -1;
  return write(fd, data, size);
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t chunk = std::min(bytes.size() - done, kWriteChunk);
    const ssize_t written = WriteOnce(fd, bytes.data() + done, chunk);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    if (written == 0) {  // the system took nothing and gave no reason
      errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(written);
  }
  return true;
}

// Refuses a target that exists but may not be replaced: not a regular file,
// or one the player may not write (a rename would bypass its permissions).
// Returns the reason, or null when the target may be replaced; fills
// `existing` when there is a file to keep the permission bits of.
const char* CheckTarget(const std::string& target, bool& exists, struct stat& existing) {
  exists = lstat(target.c_str(), &existing) == 0;
  if (!exists) return errno == ENOENT ? nullptr : std::strerror(errno);
  if (S_ISDIR(existing.st_mode)) return std::strerror(EISDIR);
  if (!S_ISREG(existing.st_mode)) return kNotRegular;
  if (FileFaultInjected(kStepCheckTarget)) return std::strerror(errno);
  const int probe = open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (probe < 0) return std::strerror(errno);
  close(probe);
  return nullptr;
}

int CreateTemp(const std::string& temp) {
  if (FileFaultInjected(kStepCreateTemp)) return -1;
  unlink(temp.c_str());  // a leftover of a killed run with the same process id
  return open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
}

// Gives the new file the old one's owner (when allowed) and permission bits.
bool KeepAttributes(int fd, const struct stat& existing) {
  // Only a privileged process may give a file away; failing that is harmless.
  const int owned = fchown(fd, existing.st_uid, existing.st_gid);
  (void)owned;
  return fchmod(fd, existing.st_mode & kPermissionBits) == 0;
}

bool SyncAndClose(int fd) {
  const bool synced = !FileFaultInjected(kStepSync) && fsync(fd) == 0;
  const int syncError = errno;
  // close reports errors of delayed writes on some file systems.
  const bool closed = close(fd) == 0;
  if (!synced) errno = syncError;
  return synced && closed;
}

bool SyncDirectory(const std::string& directory) {
  if (FileFaultInjected(kStepSyncDir)) return false;
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // Some file systems cannot sync a directory; their renames are then as safe as they get.
  const bool synced = fsync(fd) == 0 || errno == EINVAL;
  const int syncError = errno;
  close(fd);
  errno = syncError;
  return synced;
}

// Writes the temporary file completely; on failure it is removed again.
bool WriteTemp(const std::string& temp, std::span<const uint8_t> bytes, bool exists,
               const struct stat& existing) {
  const int fd = CreateTemp(temp);
  if (fd < 0) return false;
  const bool written = (!exists || KeepAttributes(fd, existing)) && WriteAll(fd, bytes);
  if (!written) {
    const int error = errno;
    close(fd);
    unlink(temp.c_str());
    errno = error;
    return false;
  }
  if (!SyncAndClose(fd)) {
    const int error = errno;
    unlink(temp.c_str());
    errno = error;
    return false;
  }
  return true;
}

std::string TempName(const std::string& directory, const std::string& base, long pid) {
  return directory + "/." + base + "." + std::to_string(pid) + ".tmp";
}

// A game killed while saving leaves its temporary file behind; the next save
// clears those of processes that no longer run (never one still writing).
void RemoveStaleTemps(const std::string& directory, const std::string& base) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return;
  const std::string prefix = "." + base + ".";
  while (const dirent* entry = readdir(dir)) {
    const std::string_view entryName(entry->d_name);
    if (entryName.size() <= prefix.size() + 4 || !entryName.starts_with(prefix) ||
        !entryName.ends_with(".tmp"))
      continue;
    const std::string_view digits = entryName.substr(prefix.size(), entryName.size() - prefix.size() - 4);
    if (digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const long pid = std::stol(std::string(digits));
    if (pid > 0 && pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      unlink(TempName(directory, base, pid).c_str());
  }
  closedir(dir);
}

TreplaceResult Failed(TreplaceResult::Toutcome outcome, const std::string& file, const char* reason) {
  return TreplaceResult{.outcome = outcome, .file = file, .reason = reason};
}

}  // namespace

TreplaceResult SysReplaceFile(const char* name, std::span<const uint8_t> bytes) {
  std::string target;
  if (!ResolveLinks(name, target)) return Failed(TreplaceResult::kNotReplaced, name, std::strerror(errno));
  bool exists = false;
  struct stat existing {};
  if (const char* reason = CheckTarget(target, exists, existing))
    return Failed(TreplaceResult::kNotReplaced, target, reason);
  const std::string directory = DirectoryOf(target);
  RemoveStaleTemps(directory, BaseOf(target));
  const std::string temp = TempName(directory, BaseOf(target), getpid());
  if (!WriteTemp(temp, bytes, exists, existing))
    return Failed(TreplaceResult::kNotReplaced, target, std::strerror(errno));
  if (FileFaultInjected(kStepRename) || rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    return Failed(TreplaceResult::kNotReplaced, target, std::strerror(error));
  }
  if (!SyncDirectory(directory)) return Failed(TreplaceResult::kNotSynced, target, std::strerror(errno));
  return {.outcome = TreplaceResult::kReplaced, .file = target, .reason = {}};
}

// ---- Writing a new file -----------------------------------------------------------------

namespace {

// Errors of a file system that has no hard links (FAT, some network shares).
bool NoHardLinks(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

// Where hard links cannot be made, the name is claimed by creating it empty,
// which only succeeds when nothing has it, and the written file put in the
// claim's place.
TnewFileResult PutInClaimedPlace(const std::string& temp, const std::string& name, std::string& reason) {
  const int claim = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
  if (claim < 0) {
    const int error = errno;
    unlink(temp.c_str());
    if (error == EEXIST) return kNewFileNameTaken;
    reason = std::strerror(error);
    return kNewFileFailed;
  }
  close(claim);
  if (rename(temp.c_str(), name.c_str()) == 0) return kNewFileWritten;
  reason = std::strerror(errno);
  unlink(name.c_str());
  unlink(temp.c_str());
  return kNewFileFailed;
}

}  // namespace

TnewFileResult SysWriteNewFile(const std::string& name, std::span<const uint8_t> bytes, std::string& reason) {
  struct stat existing {};
  if (lstat(name.c_str(), &existing) == 0) return kNewFileNameTaken;
  const std::string temp = TempName(DirectoryOf(name), BaseOf(name), getpid());
  const struct stat none {};
  if (!WriteTemp(temp, bytes, false, none)) {
    reason = std::strerror(errno);
    return kNewFileFailed;
  }
  // A link, unlike a rename, refuses a name that is taken, so the file is
  // whole the moment it has its name and nothing is ever replaced.
  const bool linked = !FileFaultInjected(kStepRename) && link(temp.c_str(), name.c_str()) == 0;
  const int error = errno;
  if (!linked && NoHardLinks(error)) return PutInClaimedPlace(temp, name, reason);
  unlink(temp.c_str());
  if (linked) return kNewFileWritten;
  if (error == EEXIST) return kNewFileNameTaken;
  reason = std::strerror(error);
  return kNewFileFailed;
}
