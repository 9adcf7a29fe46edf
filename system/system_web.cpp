// A web browser: the page's clock, standard output on the browser's console,
// no threads and no notices that a session ends, the save's folder kept in the
// page's IndexedDB store, and the lock that keeps one tab per save. Files and
// folders are Emscripten's POSIX calls, in system_posix.cpp.
#include "system/system_web.h"

#include <emscripten.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "system/replace.h"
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
  // a request left unanswered counts as failed (or, for a question, as no
  // answer). Without storage, nothing is ever stored.
  const answer = (ask, unanswered) => new Promise(resolve => {
    const timer = setTimeout(() => resolve(unanswered), kAnswerMillis);
    const settle = value => {
      clearTimeout(timer);
      resolve(value);
    };
    try {
      ask(settle);
    } catch (error) {
      settle(error);
    }
  });
  page.mountFailed = null;
  const syncfs = populate => page.mountFailed ? Promise.resolve(page.mountFailed) :
    answer(settle => FS.syncfs(populate, error => settle(error || null)),
           new Error("the browser's storage did not answer"));
  // The browser's own count of the page's storage, where it keeps one: a
  // save that would not fit is refused before it is stored. The last count
  // stands for a save that cannot wait for a new one.
  page.usage = null;
  page.countStorage = () => answer(settle => {
    if (!(navigator.storage && navigator.storage.estimate)) return settle(null);
    navigator.storage.estimate().then(usage => settle(usage || null), () => settle(null));
  }, null).then(usage => {
    if (usage && !(usage instanceof Error)) page.usage = usage;
    return page.usage;
  });
  page.tooFull = (usage, bytes) => !!usage && typeof usage.usage == "number" && typeof usage.quota == "number" &&
                                   usage.usage + bytes > usage.quota;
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
      page.countStorage();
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
  page.countStorage();
});

// Stores the page's files and waits until they are stored, first asking
// the browser whether `bytes` more fit: 0, 1 when the storage is full (or
// would be), 2 on another failure.
EM_ASYNC_JS(int, WebStoreFilesAndWait, (double bytes), {
  const page = Module.pigmentPage;
  if (page.tooFull(await page.countStorage(), bytes)) return 1;
  const error = await page.storeFiles(true);
  return error ? (error.name == "QuotaExceededError" ? 1 : 2) : 0;
});

// Stores the files of `folder` at once, in one request to the browser's
// storage made before this returns: a tab being closed may get no further
// turn. Then, later, everything as always. What fails before this returns
// is told as the other: 0, 1 or 2; a failure later the page tells. This is
// the one place that reaches into IDBFS (tests/web/idbfs_pin.mjs keeps it
// true to the compiler's): its database of a mount point, its store's name,
// and its calls that read a file and put it in the store.
EM_JS(int, WebStoreFolderNow, (const char* folder, double bytes), {
  const page = Module.pigmentPage;
  let failed = null;
  try {
    const path = UTF8ToString(folder);
    const node = FS.lookupPath(path).node;
    const db = FS.isDir(node.mode) ? IDBFS.dbs[node.mount.mountpoint] : null;
    if (db && !page.mountFailed) {
      if (page.tooFull(page.usage, bytes)) return 1;
      const transaction = db.transaction([IDBFS.DB_STORE_NAME], "readwrite");
      const store = transaction.objectStore(IDBFS.DB_STORE_NAME);
      for (const name of FS.readdir(path)) {
        const file = PATH.join2(path, name);
        if (!FS.isFile(FS.stat(file).mode)) continue;
        IDBFS.loadLocalEntry(file, (error, entry) => {
          if (error) failed = failed || error;
          else IDBFS.storeRemoteEntry(store, file, entry, error => failed = failed || error || null);
        });
      }
      // Left to commit by itself, the writing would wait for this turn of the
      // page to end, and a closing tab's last turn may be cut short before.
      if (!failed && transaction.commit) transaction.commit();
      if (failed) transaction.abort();
    }
  } catch (error) {
    failed = failed || error;
  }
  if (failed) console.warn("storing the game in IndexedDB at once failed:", failed);
  page.storeFiles(false);
  return failed ? (failed.name == "QuotaExceededError" ? 1 : 2) : 0;
});
// clang-format on

namespace {
// How many calls from the browser's event handling or the page are under way.
int pageCalls = 0;
}  // namespace

TpageCall::TpageCall() { ++pageCalls; }
TpageCall::~TpageCall() { --pageCalls; }

// A file in the page's memory needs no flush: it lasts once its folder is
// stored, below. (Emscripten's own fsync would store the whole mount from
// inside the save, its temporary file included, and wait where a call of
// the page cannot.)
bool FlushFile(TsysFile, const std::string&, std::string&) { return true; }
bool FlushFolder(const std::string&, std::string&) { return true; }

// In the browser, a file lasts once the page's files are in its IndexedDB
// store: the save stores them after the file is in place. The game waits for
// that as it waits for a disk, and hears of a full store as of a full disk.
// Called from the browser's event handling (the urgent save as the page is
// hidden, maybe closed) or the page (a world loaded), nothing can wait: the
// folder's files are handed to the storage at once, and the page says so if
// storing them fails later.
bool StoreFolder(const std::string& folder, size_t bytes, std::string& reason) {
  const int stored = pageCalls > 0 ? WebStoreFolderNow(folder.c_str(), static_cast<double>(bytes))
                                   : WebStoreFilesAndWait(static_cast<double>(bytes));
  if (stored == 0) return true;
  reason = std::strerror(stored == 1 ? ENOSPC : EIO);
  return false;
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
