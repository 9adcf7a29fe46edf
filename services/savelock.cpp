// One copy of the game per save: an exclusive lock on the save's folder,
// which the system drops when the process ends, a crash or a kill included,
// so no stale lock can ever keep the player out.
#include "services/savelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
int lockedFolder = -1;  // the descriptor holding the lock; -1 when none
}

TlockResult LockFolder(const char* folder, std::string& reason) {
  UnlockFolder();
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

void UnlockFolder() {
  // Closing the only descriptor of the lock releases it.
  if (lockedFolder >= 0) close(lockedFolder);
  lockedFolder = -1;
}
