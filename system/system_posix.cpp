// Files and folders through POSIX calls, shared by Linux and the browser (whose
// file system Emscripten gives the same calls): opening and reading a save,
// the calls that replacing a file whole or not at all makes (the steps are in
// replace.cpp; the flushes are each system's own), and the folders around it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "system/file_faults.h"
#include "system/replace.h"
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

// ---- Replacing a file, the calls of system/replace.h ---------------------------------

namespace {

constexpr int kMaxLinkHops = 40;       // as the system allows before ELOOP
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as any new file
constexpr mode_t kPermissionBits = 07777;

bool Fail(std::string& reason) {
  reason = std::strerror(errno);
  return false;
}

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

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string LastPartOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool FollowLinks(const char* name, std::string& target, std::string& reason) {
  target = name;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info {};
    if (lstat(target.c_str(), &info) != 0) return errno == ENOENT || Fail(reason);
    if (!S_ISLNK(info.st_mode)) return true;
    std::string link(static_cast<size_t>(std::max<off_t>(info.st_size, 0)) + 256, '\0');
    const ssize_t length = readlink(target.c_str(), link.data(), link.size());
    if (length < 0) return Fail(reason);
    if (static_cast<size_t>(length) >= link.size()) {  // the link grew under us
      reason = std::strerror(ENAMETOOLONG);
      return false;
    }
    link.resize(static_cast<size_t>(length));
    target = link.starts_with('/') ? link : FolderOf(target) + "/" + link;
  }
  reason = std::strerror(ELOOP);
  return false;
}

// A rename would bypass the target's permissions, so the target is opened
// for writing to see that it may be.
bool TargetReplaceable(const std::string& target, std::string& reason) {
  struct stat existing {};
  if (lstat(target.c_str(), &existing) != 0) return errno == ENOENT || Fail(reason);
  if (S_ISDIR(existing.st_mode)) {
    reason = std::strerror(EISDIR);
    return false;
  }
  if (!S_ISREG(existing.st_mode)) {
    reason = kNotRegular;
    return false;
  }
  if (FileFaultInjected(kStepCheckTarget)) return Fail(reason);
  const int probe = open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (probe < 0) return Fail(reason);
  close(probe);
  return true;
}

bool NameInUse(const std::string& name) {
  struct stat existing {};
  return lstat(name.c_str(), &existing) == 0;
}

std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir))
    if (std::string_view(entry->d_name).starts_with(prefix)) names.emplace_back(entry->d_name);
  closedir(dir);
  return names;
}

uint64_t OwnProcessId() { return static_cast<uint64_t>(getpid()); }

bool ProcessEnded(uint64_t pid) {
  if (pid > static_cast<uint64_t>(std::numeric_limits<pid_t>::max())) return false;
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

void EndAtOnce(int status) { _exit(status); }

bool CreateTemp(const std::string& temp, const std::string& like, TsysFile& file, std::string& reason) {
  unlink(temp.c_str());  // a leftover of a killed run with the same process id
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
  if (fd < 0) return Fail(reason);
  NoteFileMade(temp);
  // The old file's owner (only a privileged process may give a file away:
  // failing that is harmless) and permission bits.
  struct stat existing {};
  if (!like.empty() && lstat(like.c_str(), &existing) == 0) {
    const int owned = fchown(fd, existing.st_uid, existing.st_gid);
    (void)owned;
    if (fchmod(fd, existing.st_mode & kPermissionBits) != 0) {
      Fail(reason);
      close(fd);
      unlink(temp.c_str());
      return false;
    }
  }
  file = fd;
  return true;
}

int64_t WriteSome(TsysFile file, const uint8_t* bytes, size_t size, std::string& reason) {
  for (;;) {
    const ssize_t written = write(static_cast<int>(file), bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) Fail(reason);
    if (written == 0) reason = std::strerror(ENOSPC);  // the system took nothing and gave no reason
    return written;
  }
}

bool CloseFile(TsysFile file, std::string& reason) {
  return close(static_cast<int>(file)) == 0 || Fail(reason);
}

bool MoveOver(const std::string& temp, const std::string& target, std::string& reason) {
  if (rename(temp.c_str(), target.c_str()) != 0) return Fail(reason);
  NoteFileMoved(temp, target, FolderOf(target));
  return true;
}

// A link, unlike a rename, refuses a name that is taken, so the file is
// whole the moment it has its name and nothing is ever replaced.
TnewFileResult MoveToFreeName(const std::string& temp, const std::string& name, std::string& reason) {
  const bool linked = !FileFaultInjected(kStepRename) && link(temp.c_str(), name.c_str()) == 0;
  const int error = errno;
  if (!linked && NoHardLinks(error)) return PutInClaimedPlace(temp, name, reason);
  unlink(temp.c_str());
  if (linked) return kNewFileWritten;
  if (error == EEXIST) return kNewFileNameTaken;
  reason = std::strerror(error);
  return kNewFileFailed;
}
