// A web browser: the page's clock, standard output on the browser's console,
// no threads and no notices that a session ends, the save's folder kept in the
// page's IndexedDB store, and the lock that keeps one tab per save. Files and
// folders are Emscripten's POSIX calls, in system_posix.cpp.
#include "system/system_web.h"

#include <emscripten.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "system/system.h"

namespace {
// The folder the game runs in: its save lives here, kept in IndexedDB.
constexpr const char* kGameFolder = "/pigmentburgh";
}  // namespace

// ---- The page's storage ------------------------------------------------------------

// Mounts the game's folder on the page's IndexedDB store and reads what it
// holds. A browser that gives the page no storage (private browsing, storage
// turned off) leaves the folder in memory only: play goes on, and the page
// says that nothing will be kept. Storing is one writing at a time, in order.
// clang-format off
EM_ASYNC_JS(void, WebMountStorage, (const char* folder), {
  const path = UTF8ToString(folder);
  const page = Module.pigmentPage = Module.pigmentPage || {};
  const kAnswerMillis = 3000;
  page.storing = Promise.resolve();
  page.storageFailed = null;
  const tell = text => page.showMessage ? page.showMessage(text) : console.warn(text);
  page.describeError = error => (error && (error.name || error.message)) || String(error);
  // The browser's storage answers every request, but a broken one may not:
  // a request left unanswered counts as failed. Without storage, nothing is
  // ever stored.
  page.mountFailed = null;
  const syncfs = populate => page.mountFailed ? Promise.resolve(page.mountFailed) : new Promise(resolve => {
    const timer = setTimeout(() => resolve(new Error("the browser's storage did not answer")), kAnswerMillis);
    try {
      FS.syncfs(populate, error => {
        clearTimeout(timer);
        resolve(error || null);
      });
    } catch (error) {
      clearTimeout(timer);
      resolve(error);
    }
  });
  // A failure is the game's to tell where it waits for the storing; the
  // page tells one that nobody waited for.
  page.storeFiles = waited => {
    const done = page.storing.then(() => syncfs(false));
    page.storing = done.then(error => {
      if (error) {
        console.warn("storing the game in IndexedDB failed:", error);
        if (!waited && !page.storageFailed)
          tell("The browser did not store the world (" + page.describeError(error) +
               "). Play goes on, and the game tries again; download the world to keep it.");
      }
      page.storageFailed = error;
    });
    return done;
  };
  FS.mkdir(path);
  let failed = page.storageOpened ? await page.storageOpened : null;
  if (!failed) {
    try {
      FS.mount(IDBFS, {}, path);
      failed = await syncfs(true);
    } catch (error) {
      failed = error;
    }
  }
  if (failed) {
    console.warn("reading the game from IndexedDB failed:", failed);
    page.storageFailed = page.mountFailed = failed;
    tell("This browser keeps nothing for the game (" + page.describeError(failed) +
         "): the world cannot be saved in it. You may play; download the world to keep it.");
  }
});

// Stores the page's files and waits until they are stored: 0, or the error.
EM_ASYNC_JS(int, WebStoreFilesAndWait, (), {
  const error = await Module.pigmentPage.storeFiles(true);
  return error ? (error.name == "QuotaExceededError" ? 1 : 2) : 0;
});

// Stores the files of the folder open as `fd` at once, in one request to the
// browser's storage made before this returns: a tab being closed may get no
// further turn. Then, later, everything as always.
EM_JS(void, WebStoreFolderNow, (int fd), {
  const page = Module.pigmentPage;
  try {
    const folder = FS.getStream(fd);
    const db = folder && FS.isDir(folder.node.mode) ? IDBFS.dbs[folder.node.mount.mountpoint] : null;
    if (db && !page.mountFailed) {
      const transaction = db.transaction([IDBFS.DB_STORE_NAME], "readwrite");
      const store = transaction.objectStore(IDBFS.DB_STORE_NAME);
      for (const name of FS.readdir(folder.path)) {
        const path = PATH.join2(folder.path, name);
        if (!FS.isFile(FS.stat(path).mode)) continue;
        IDBFS.loadLocalEntry(path, (error, entry) => {
          if (!error) IDBFS.storeRemoteEntry(store, path, entry, () => {});
        });
      }
      // Left to commit by itself, the writing would wait for this turn of the
      // page to end, and a closing tab's last turn may be cut short before.
      if (transaction.commit) transaction.commit();
    }
  } catch (error) {
    console.warn("storing the game in IndexedDB at once failed:", error);
  }
  page.storeFiles(false);
});
// clang-format on

namespace {
// How many calls from the browser's event handling or the page are under way.
int pageCalls = 0;
}  // namespace

TpageCall::TpageCall() { ++pageCalls; }
TpageCall::~TpageCall() { --pageCalls; }

// In the browser, a file is on the disk once the page's files are in its
// IndexedDB store: flushing a file or the folder stores them. The game waits
// for that as it waits for a disk, and hears of a full store as of a full
// disk. Called from the browser's event handling (the urgent save as the page
// is hidden, maybe closed) or the page (a world loaded), nothing can wait: a
// folder's files are handed to the storage at once (a file's wait for the
// folder, which is flushed after the file is renamed into place), and the
// page says so if storing them fails.
extern "C" int fsync(int fd) {
  if (pageCalls > 0) {
    WebStoreFolderNow(fd);
    return 0;
  }
  switch (WebStoreFilesAndWait()) {
    case 0: return 0;
    case 1: errno = ENOSPC; return -1;
    default: errno = EIO; return -1;
  }
}

// ---- The process --------------------------------------------------------------

void SysPrepareProcess() {
  static bool mounted = false;
  if (mounted) return;
  mounted = true;
  WebMountStorage(kGameFolder);
}

// The page's monotonic clock, counted from the page's start in wall-clock
// time, so that a seed taken from it differs from page to page.
EM_JS(double, WebMillis, (), { return performance.timeOrigin + performance.now(); });

int64_t SysMillis() { return static_cast<int64_t>(WebMillis()); }

int64_t SysMicros() { return static_cast<int64_t>(WebMillis() * 1000); }

void SysSleepUntilMicros(int64_t deadline) {
  const int64_t left = deadline - SysMicros();
  if (left > 0) emscripten_sleep(static_cast<unsigned>((left + 999) / 1000));
}

// Standard output is the browser's console, one line a call.
EM_JS(void, WebWriteStdout, (const char* bytes, int size),
      { (Module.print || console.log)(UTF8ToString(bytes, size)); });

void SysWriteStdout(std::string_view bytes) {
  while (bytes.ends_with('\n') || bytes.ends_with('\r')) bytes.remove_suffix(1);
  WebWriteStdout(bytes.data(), static_cast<int>(bytes.size()));
}

bool SysThreadsAvailable() { return false; }

// ---- The system's notices that the session ends ---------------------------------

// A page is told nothing before it is closed; it is told it was hidden, which
// the platform hears of (and has the world saved at once).
void SysCatchEndNotices() {}
int SysEndNotice() { return 0; }
void SysForgetEndNotices() {}

// ---- Folders ----------------------------------------------------------------------

std::string SysExecutableFolder() { return kGameFolder; }

// The game's folder is the player's own already: the page's storage.
std::string SysPlayerDataFolder() { return {}; }

// A page has no folder of pictures to write to; the browser's own tools
// capture it.
std::string SysPicturesFolder() { return {}; }

// ---- One tab of the game per save ---------------------------------------------------

// A Web Lock named for the folder, held until the page goes: a second tab of
// the game on the same origin finds it taken. A page reloaded may find its
// old self still letting go, so the lock is waited for briefly. Where Web
// Locks are missing (a page served over plain HTTP from another machine), the
// tabs ask each other on a BroadcastChannel instead; two tabs starting at
// once agree on the older one. 0 taken, 1 held, 2 unavailable.
// clang-format off
EM_ASYNC_JS(int, WebLock, (const char* folder), {
  const name = "pigmentburgh:" + UTF8ToString(folder);
  const page = Module.pigmentPage = Module.pigmentPage || {};
  const kWaitMillis = 1500;
  if (navigator.locks && navigator.locks.request) {
    const stop = new AbortController();
    const timer = setTimeout(() => stop.abort(), kWaitMillis);
    return await new Promise(resolve => {
      navigator.locks
          .request(name, {signal : stop.signal}, () => {
            clearTimeout(timer);
            resolve(0);
            return new Promise(release => page.releaseLock = release);
          })
          .catch(error => resolve(error && error.name == "AbortError" ? 1 : 2));
    });
  }
  if (typeof BroadcastChannel != "function") return 2;
  const channel = new BroadcastChannel(name);
  const me = [ Date.now(), Math.random() ];
  const older = (a, b) => a[0] < b[0] || (a[0] == b[0] && a[1] < b[1]);
  let holding = false;
  let lost = false;
  channel.onmessage = event => {
    const message = event.data || {};
    if (message.ask && holding) channel.postMessage({here : true});
    if (message.ask && !holding && older(message.ask, me)) lost = true;
    if (message.here) lost = true;
  };
  channel.postMessage({ask : me});
  await new Promise(resolve => setTimeout(resolve, 300));
  if (lost) {
    channel.close();
    return 1;
  }
  holding = true;
  page.releaseLock = () => channel.close();
  return 0;
});

EM_JS(void, WebUnlock, (), {
  const page = Module.pigmentPage;
  if (page && page.releaseLock) page.releaseLock();
  if (page) page.releaseLock = null;
});

EM_JS(void, WebNoteLockHeld, (), { Module.pigmentPage.otherTabPlays = true; });
// clang-format on

TlockResult SysLockFolder(const char* folder, std::string& reason) {
  SysUnlockFolder();
  switch (WebLock(folder)) {
    case 0: return kLockTaken;
    case 1: WebNoteLockHeld(); return kLockHeld;
    default: reason = "this browser cannot tell one tab from another"; return kLockUnavailable;
  }
}

void SysUnlockFolder() { WebUnlock(); }
