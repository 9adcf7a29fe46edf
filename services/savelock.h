// One copy of the game per save: a lock on the folder the save is written in.
#pragma once

#include <string>

enum TlockResult {
  kLockTaken,
  kLockHeld,         // another process holds it: another copy of the game
  kLockUnavailable,  // the folder cannot be locked at all (a file system without locks)
};

// Locks `folder` for this process. The lock is held by an open descriptor of
// the folder, so it needs no file of its own, works in a folder that cannot
// be written, and goes away with the process however the process ends.
// kLockUnavailable comes with the system's reason in `reason`.
TlockResult LockFolder(const char* folder, std::string& reason);
// Lets go of the lock, if this process holds one.
void UnlockFolder();
