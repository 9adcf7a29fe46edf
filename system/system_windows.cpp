// The operating system on Windows: the clock, standard output, the console's
// end notices, folders, files and their all-or-nothing replacement, and the
// lock that keeps one copy of the game per save. Every path crosses into
// Windows as UTF-16 through the ...W calls, so a player whose name is not
// ASCII saves like any other.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <mmsystem.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "system/file_faults.h"
#include "system/replace.h"
#include "system/system.h"

namespace {

// ---- Text at the boundary ------------------------------------------------------

std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(std::max(length, 0)), L'\0');
  if (length > 0)
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
  if (length > 0)
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr,
                        nullptr);
  return text;
}

// The system's own words for an error, as one line without the closing period.
std::string ErrorText(DWORD error) {
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text = length > 0 ? Narrow(std::wstring_view(message, length)) : std::string();
  if (message != nullptr) LocalFree(message);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  return text.empty() ? "system error " + std::to_string(error) : text;
}

std::string LastErrorText() { return ErrorText(GetLastError()); }

// A fault the tests injected comes as an errno value, and says what it says
// on every system.
bool Injected(TfileStep step, std::string& reason) {
  if (!FileFaultInjected(step)) return false;
  reason = std::strerror(errno);
  return true;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The folder part of a path; "." for a bare name.
std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return L".";
  // A drive's root keeps its separator: "C:" alone is the drive's current folder.
  if (slash == 2 && path[1] == L':') return path.substr(0, 3);
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

std::wstring BaseOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring JoinWide(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty() || IsSeparator(folder.back())) return folder + name;
  return folder + L"\\" + name;
}

// A path as the system gives it back for a handle ("\\?\C:\..."), in the
// form a player knows.
std::wstring PlainPath(std::wstring path) {
  if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\" + path.substr(7);
  if (path.starts_with(L"\\\\?\\")) return path.substr(4);
  return path;
}

// ---- Standard output ------------------------------------------------------------

// Null when the game was started without standard output (from the Explorer).
HANDLE StdoutHandle() {
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

bool WriteWhole(HANDLE handle, const char* data, size_t size) {
  while (size > 0) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<size_t>(size, 1 << 20));
    if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// A pipe nobody reads, or a console whose output the player paused by
// selecting text, would make a write wait. Lines for those go through a
// thread of their own, which may wait; what it has not written once
// kStdoutBacklog bytes are waiting is dropped. The objects are never
// destroyed: the thread may still be waiting in a write as the process ends.
constexpr size_t kStdoutBacklog = 64 * 1024;
// How long the end of the process waits for lines still on their way.
constexpr DWORD kStdoutDrainMillis = 250;

struct TstdoutQueue {
  CRITICAL_SECTION lock;
  CONDITION_VARIABLE arrived;
  CONDITION_VARIABLE drained;
  std::string pending;
  bool writing = false;
};
TstdoutQueue* stdoutQueue = nullptr;
INIT_ONCE stdoutQueueOnce = INIT_ONCE_STATIC_INIT;

DWORD WINAPI WriteQueuedStdout(void*) {
  TstdoutQueue& q = *stdoutQueue;
  EnterCriticalSection(&q.lock);
  for (;;) {
    while (q.pending.empty()) {
      WakeAllConditionVariable(&q.drained);
      SleepConditionVariableCS(&q.arrived, &q.lock, INFINITE);
    }
    std::string bytes;
    bytes.swap(q.pending);
    q.writing = true;
    LeaveCriticalSection(&q.lock);
    WriteWhole(StdoutHandle(), bytes.data(), bytes.size());
    EnterCriticalSection(&q.lock);
    q.writing = false;
  }
}

void DrainStdout() {
  if (stdoutQueue == nullptr) return;
  TstdoutQueue& q = *stdoutQueue;
  const ULONGLONG deadline = GetTickCount64() + kStdoutDrainMillis;
  EnterCriticalSection(&q.lock);
  while (!q.pending.empty() || q.writing) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    SleepConditionVariableCS(&q.drained, &q.lock, static_cast<DWORD>(deadline - now));
  }
  LeaveCriticalSection(&q.lock);
}

BOOL CALLBACK StartStdoutQueue(INIT_ONCE*, void*, void**) {
  auto* q = new TstdoutQueue;
  InitializeCriticalSection(&q->lock);
  InitializeConditionVariable(&q->arrived);
  InitializeConditionVariable(&q->drained);
  stdoutQueue = q;
  HANDLE thread = CreateThread(nullptr, 0, WriteQueuedStdout, nullptr, 0, nullptr);
  if (thread == nullptr) {
    stdoutQueue = nullptr;  // lines are then lost, as without a reader
    return TRUE;
  }
  CloseHandle(thread);
  std::atexit(DrainStdout);
  return TRUE;
}

void QueueStdout(std::string_view bytes) {
  InitOnceExecuteOnce(&stdoutQueueOnce, StartStdoutQueue, nullptr, nullptr);
  if (stdoutQueue == nullptr) return;
  TstdoutQueue& q = *stdoutQueue;
  EnterCriticalSection(&q.lock);
  if (q.pending.size() + bytes.size() <= kStdoutBacklog) q.pending.append(bytes);
  LeaveCriticalSection(&q.lock);
  WakeConditionVariable(&q.arrived);
}

// ---- The clock ----------------------------------------------------------------------

using TqueryInterruptTime = void(WINAPI*)(PULONGLONG);

// Interrupt time counts the time the machine is asleep or hibernating, in
// units of 100 ns; the precise reading interpolates between clock ticks. It
// came with Windows 10, so it is looked up rather than imported.
TqueryInterruptTime FindInterruptTime() {
  for (const wchar_t* module : {L"kernelbase.dll", L"kernel32.dll"}) {
    HMODULE handle = GetModuleHandleW(module);
    if (handle == nullptr) continue;
    if (auto* found = GetProcAddress(handle, "QueryInterruptTimePrecise"))
      return reinterpret_cast<TqueryInterruptTime>(reinterpret_cast<void*>(found));
  }
  return nullptr;
}

int64_t PerformanceCounterMicros() {
  static const int64_t frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return std::max<int64_t>(f.QuadPart, 1);
  }();
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  // Split so that the product cannot overflow however long the machine runs.
  return now.QuadPart / frequency * 1'000'000 + now.QuadPart % frequency * 1'000'000 / frequency;
}

// Without interrupt time (before Windows 10, and under Wine): the performance
// counter gives the millisecond, and the tick count, which goes on while the
// machine sleeps but moves only every 10-16 ms, makes up whatever time the
// counter did not see.
constexpr int64_t kCounterMissedMillis = 1000;
CRITICAL_SECTION fallbackLock;
int64_t fallbackOffset = 0;  // milliseconds the counter missed so far
int64_t fallbackCounterStart = 0;
int64_t fallbackTicksStart = 0;

int64_t FallbackMillis() {
  static const bool ready = [] {
    InitializeCriticalSection(&fallbackLock);
    fallbackCounterStart = PerformanceCounterMicros() / 1000;
    fallbackTicksStart = static_cast<int64_t>(GetTickCount64());
    return true;
  }();
  (void)ready;
  EnterCriticalSection(&fallbackLock);
  const int64_t counter = PerformanceCounterMicros() / 1000 - fallbackCounterStart;
  const int64_t ticks = static_cast<int64_t>(GetTickCount64()) - fallbackTicksStart;
  if (ticks - (counter + fallbackOffset) > kCounterMissedMillis) fallbackOffset = ticks - counter;
  const int64_t now = fallbackTicksStart + counter + fallbackOffset;
  LeaveCriticalSection(&fallbackLock);
  return now;
}

// ---- End notices -----------------------------------------------------------------------

// The console's event number plus one: Ctrl+C is event 0.
std::atomic<int> endNotice = 0;
// How long a closing console is held up for the main loop to save: the
// process ends when the handler returns, and the system ends it anyway after
// some seconds. (A logout or a shutdown is told to the game's window, not to
// the console, once the process has a window: shell/sdl_windows.cpp.)
constexpr DWORD kHoldEndMillis = 30'000;

BOOL WINAPI NoteConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT: {
      int none = 0;
      endNotice.compare_exchange_strong(none, static_cast<int>(event) + 1);
      // The game ends itself, saved. A closing console ends the process as
      // this returns: the main loop saves and ends it first, this thread with it.
      if (event == CTRL_CLOSE_EVENT) Sleep(kHoldEndMillis);
      return TRUE;
    }
    default: return FALSE;
  }
}

// ---- Files ------------------------------------------------------------------------------

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr const char* kNotRegular = "not a regular file";

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Another program (a virus scanner, the search indexer, a sync client) may
// hold a file open for a moment just as the game makes or replaces it, and a
// file on its way out cannot be opened until its last handle closes: such a
// step is tried again for a while before it counts as failed.
constexpr int kBusyTries = 10;
constexpr DWORD kBusyRetryMillis = 50;

bool FileBusy(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// Runs `attempt` (true on success, the system's error set otherwise) until it
// succeeds, fails for another reason than a busy file, or has had its tries,
// `pauseMillis` apart.
template <typename Tattempt>
bool RetryWhileBusy(Tattempt attempt, DWORD pauseMillis = kBusyRetryMillis) {
  for (int tried = 1;; ++tried) {
    if (attempt()) return true;
    const DWORD error = GetLastError();
    if (!FileBusy(error) || tried == kBusyTries) {
      SetLastError(error);
      return false;
    }
    Sleep(pauseMillis);
  }
}

bool IsAbsence(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
}

HANDLE OpenFile(const std::wstring& path, DWORD access, DWORD disposition,
                DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
}

// The reason a file cannot be opened, the player's words for a folder, and
// for a file refused for update although it may be read, that it is the
// writing that is not allowed.
std::string RefusalReason(const std::wstring& path, DWORD error, TopenMode mode) {
  if (error == ERROR_ACCESS_DENIED && IsFolder(path)) return std::strerror(EISDIR);
  const std::string reason = ErrorText(error);
  if (mode != kOpenForUpdate) return reason;
  HANDLE readable = OpenFile(path, GENERIC_READ, OPEN_EXISTING);
  if (readable == INVALID_HANDLE_VALUE) return reason;
  CloseHandle(readable);
  return "it may be read but not written (" + reason + ")";
}

// ---- Replacing a file ----------------------------------------------------------------------

// The file a save name stands for: the end of a symbolic link, in the form a
// player knows; the name itself for anything else.
std::wstring ResolveLinks(const std::wstring& name) {
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return name;
  HANDLE file = OpenFile(name, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (file == INVALID_HANDLE_VALUE) return name;
  std::wstring final(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), 0);
  if (length >= final.size()) {
    final.resize(length + 1);
    length = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), 0);
  }
  CloseHandle(file);
  if (length == 0 || length >= final.size()) return name;
  final.resize(length);
  return PlainPath(final);
}

bool Fail(std::string& reason) {
  reason = LastErrorText();
  return false;
}

// ---- The lock ---------------------------------------------------------------------------------

// The lock file lives in the locked folder, hidden. The lock on it goes with
// the process however it ends; the file itself is removed by the game that
// lets go of it while no other copy has it open, and is harmless where a
// game that ended otherwise leaves it. It is never opened to be deleted on
// close: closing such a handle, a second copy's included, marks the file for
// deletion, and every later copy would then fail to open it at all.
constexpr const wchar_t* kLockName = L"pigmentburgh.lock";
// The game letting go of the lock holds its file alone for a moment while it
// removes it; a copy opening it then finds it busy.
constexpr DWORD kLockRetryMillis = 20;
HANDLE lockFile = INVALID_HANDLE_VALUE;
std::wstring lockPath;

}  // namespace

// ---- The process ----------------------------------------------------------------------------

void SysPrepareProcess() {
  // The clock and the sleeps tick every millisecond for the whole run; the
  // system goes back to its own resolution when the process ends.
  timeBeginPeriod(1);
  // A drive without a medium is a failed open, not a box in the player's way.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

int64_t SysMillis() {
  static const TqueryInterruptTime interruptTime = FindInterruptTime();
  if (interruptTime == nullptr) return FallbackMillis();
  ULONGLONG units = 0;
  interruptTime(&units);
  return static_cast<int64_t>(units / 10'000);
}

int64_t SysMicros() { return PerformanceCounterMicros(); }

void SysSleepUntilMicros(int64_t deadline) {
  for (int64_t now = SysMicros(); now < deadline; now = SysMicros()) {
    // Sleep ticks every millisecond (SysPrepareProcess), so a wait overshoots by at most one.
    Sleep(static_cast<DWORD>(std::clamp<int64_t>((deadline - now) / 1000, 1, 1000)));
  }
}

void SysWriteStdout(std::string_view bytes) {
  HANDLE out = StdoutHandle();
  if (out == nullptr || bytes.empty()) return;
  // A file takes the line at once; a pipe or a console may keep it waiting.
  if (GetFileType(out) == FILE_TYPE_DISK)
    WriteWhole(out, bytes.data(), bytes.size());
  else
    QueueStdout(bytes);
}

bool SysThreadsAvailable() { return true; }

// ---- End notices ----------------------------------------------------------------------------

// The game has a window and no console. Started from a Command Prompt, it
// does not take that console for its own: the prompt does not wait for a
// windowed program and goes on to others, so a Ctrl+C or a closing typed
// there later is meant for them, never for the game, which is ended from its
// window (or by a logout) like any windowed program. A process with a console
// of its own hears that console's notices.
void SysCatchEndNotices() { SetConsoleCtrlHandler(NoteConsoleEvent, TRUE); }

int SysEndNotice() { return endNotice.load(); }

void SysForgetEndNotices() { endNotice.store(0); }

// ---- Folders ------------------------------------------------------------------------------------

std::string SysExecutableFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return Narrow(FolderOf(path));
}

std::string SysPlayerDataFolder() {
  wchar_t* roaming = nullptr;
  std::wstring folder;
  if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming) == S_OK) folder = roaming;
  CoTaskMemFree(roaming);
  if (folder.empty()) {
    // Where the shell cannot answer (a service account, a broken profile).
    const wchar_t* appData = _wgetenv(L"APPDATA");
    if (appData == nullptr || appData[0] == L'\0') return {};
    folder = appData;
  }
  return Narrow(JoinWide(folder, L"pigmentburgh"));
}

std::string SysPicturesFolder() {
  wchar_t* pictures = nullptr;
  std::wstring folder;
  if (SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &pictures) == S_OK) folder = pictures;
  CoTaskMemFree(pictures);
  return Narrow(folder);
}

std::string SysCurrentFolder() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return {};
  std::wstring folder(needed, L'\0');
  const DWORD length = GetCurrentDirectoryW(needed, folder.data());
  if (length == 0 || length >= needed) return {};
  folder.resize(length);
  return Narrow(folder);
}

bool SysChangeFolder(const std::string& folder, std::string& reason) {
  if (SetCurrentDirectoryW(Wide(folder).c_str())) return true;
  reason = LastErrorText();
  return false;
}

std::string SysJoin(const std::string& folder, std::string_view name) {
  return Narrow(JoinWide(Wide(folder), Wide(name)));
}

void SysMakeFolders(const std::string& folder) {
  const std::wstring path = Wide(folder);
  // Every prefix that ends before a separator, then the whole; the root and
  // any folder already there simply fail. New folders take the permissions
  // of the folder they are made in, which under the player's profile are the
  // player's alone.
  for (size_t i = 1; i < path.size(); ++i)
    if (IsSeparator(path[i]) && !IsSeparator(path[i - 1]))
      CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
  CreateDirectoryW(path.c_str(), nullptr);
}

bool SysExists(const std::string& path) {
  if (GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  return !IsAbsence(GetLastError());
}

bool SysCanWriteIn(const std::string& folder, std::string& reason) {
  const std::wstring path = Wide(folder);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    reason = LastErrorText();
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    reason = std::strerror(ENOTDIR);
    return false;
  }
  // Permissions on Windows are lists of rules, a medium may be read-only, and
  // a folder's own read-only flag means nothing: only making a file tells.
  // The probe is deleted as its handle closes, even if the game dies here.
  const std::wstring probe = JoinWide(path, L".pigmentburgh-probe." + std::to_wstring(GetCurrentProcessId()));
  HANDLE file =
      CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                  FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A probe of ours left by a process of the same number: the folder took it.
    if (error == ERROR_FILE_EXISTS) return true;
    reason = ErrorText(error);
    return false;
  }
  CloseHandle(file);
  return true;
}

// ---- Files ----------------------------------------------------------------------------------

TopenResult SysOpenExisting(const char* name, TopenMode mode, TsysFile& file, std::string& reason) {
  file = kNoFile;
  const std::wstring path = Wide(name);
  const DWORD access = mode == kOpenForUpdate ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  // Shared for deleting, so that the save can be replaced while it is open;
  // a save another program holds for a moment is waited for, not refused.
  HANDLE handle = INVALID_HANDLE_VALUE;
  const bool opened = RetryWhileBusy([&] {
    handle = OpenFile(path, access, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
    return handle != INVALID_HANDLE_VALUE;
  });
  if (!opened) {
    const DWORD error = GetLastError();
    if (IsAbsence(error)) return kFileAbsent;
    reason = RefusalReason(path, error, mode);
    return kFileRefused;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    reason = kNotRegular;
    return kFileRefused;
  }
  file = reinterpret_cast<TsysFile>(handle);
  return kFileOpened;
}

int64_t SysRead(TsysFile file, uint8_t* bytes, size_t size) {
  DWORD got = 0;
  const auto wanted = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  if (!ReadFile(reinterpret_cast<HANDLE>(file), bytes, wanted, &got, nullptr)) return -1;
  return got;
}

void SysClose(TsysFile file) {
  if (file != kNoFile) CloseHandle(reinterpret_cast<HANDLE>(file));
}

// ---- Replacing a file, the calls of system/replace.h ------------------------------------------

bool FollowLinks(const char* name, std::string& target, std::string&) {
  target = Narrow(ResolveLinks(Wide(name)));
  return true;
}

// A read-only file may not be replaced, although the move would replace it
// all the same.
bool TargetReplaceable(const std::string& name, std::string& reason) {
  const std::wstring target = Wide(name);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (IsAbsence(error)) return true;
    reason = ErrorText(error);
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    reason = std::strerror(EISDIR);
    return false;
  }
  if (Injected(kStepCheckTarget, reason)) return false;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    reason = ErrorText(ERROR_ACCESS_DENIED);
    return false;
  }
  HANDLE probe = INVALID_HANDLE_VALUE;
  RetryWhileBusy([&] {
    probe = OpenFile(target, GENERIC_WRITE, OPEN_EXISTING);
    return probe != INVALID_HANDLE_VALUE;
  });
  if (probe == INVALID_HANDLE_VALUE) return Fail(reason);
  const bool regular = GetFileType(probe) == FILE_TYPE_DISK;
  CloseHandle(probe);
  if (!regular) reason = kNotRegular;
  return regular;
}

bool NameInUse(const std::string& name) {
  return GetFileAttributesW(Wide(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string FolderOf(const std::string& path) { return Narrow(FolderOf(Wide(path))); }

std::string LastPartOf(const std::string& path) { return Narrow(BaseOf(Wide(path))); }

std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileExW(JoinWide(Wide(folder), Wide(prefix) + L"*").c_str(), FindExInfoBasic,
                                   &entry, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(Narrow(entry.cFileName));
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return names;
}

uint64_t OwnProcessId() { return GetCurrentProcessId(); }

// A temporary file being written is open without sharing, so it could not be
// deleted even if its process were taken for gone.
bool ProcessEnded(uint64_t pid) {
  if (pid > 0xFFFFFFFFu) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() != ERROR_ACCESS_DENIED;  // another user's, running
  DWORD status = 0;
  const bool runs = GetExitCodeProcess(process, &status) && status == STILL_ACTIVE;
  CloseHandle(process);
  return !runs;
}

void RemoveFile(const std::string& path) { DeleteFileW(Wide(path).c_str()); }

void EndAtOnce(int status) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  for (;;) Sleep(INFINITE);  // the process is ending; nothing here runs on
}

bool CreateTemp(const std::string& temp, const std::string&, TsysFile& file, std::string& reason) {
  // Not shared: a game clearing stale files cannot delete it while it is written.
  const std::wstring path = Wide(temp);
  HANDLE handle = INVALID_HANDLE_VALUE;
  RetryWhileBusy([&] {
    handle =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  if (handle == INVALID_HANDLE_VALUE) return Fail(reason);
  NoteFileMade(temp);
  file = reinterpret_cast<TsysFile>(handle);
  return true;
}

int64_t WriteSome(TsysFile file, const uint8_t* bytes, size_t size, std::string& reason) {
  DWORD written = 0;
  if (!WriteFile(reinterpret_cast<HANDLE>(file), bytes, static_cast<DWORD>(size), &written, nullptr)) {
    Fail(reason);
    return -1;
  }
  if (written == 0) reason = ErrorText(ERROR_DISK_FULL);  // the system took nothing and gave no reason
  return written;
}

bool FlushFile(TsysFile file, const std::string& path, std::string& reason) {
  if (!FlushFileBuffers(reinterpret_cast<HANDLE>(file))) return Fail(reason);
  NoteFileFlushed(path);
  return true;
}

bool CloseFile(TsysFile file, std::string& reason) {
  return CloseHandle(reinterpret_cast<HANDLE>(file)) || Fail(reason);
}

// The move replaces the file in one step, the old one or the new one and
// never a mixture, and written through it has reached the disk when it
// returns: Windows has no folder to flush afterwards.
bool MoveOver(const std::string& temp, const std::string& target, std::string& reason) {
  constexpr DWORD kHow = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  const std::wstring from = Wide(temp);
  const std::wstring to = Wide(target);
  if (!RetryWhileBusy([&] { return MoveFileExW(from.c_str(), to.c_str(), kHow) != 0; })) return Fail(reason);
  NoteFileMoved(temp, target, FolderOf(target));
  if ((kHow & MOVEFILE_WRITE_THROUGH) != 0) NoteFolderFlushed(FolderOf(target));
  return true;
}

bool FlushFolder(const std::string&, std::string&) { return true; }

// Without MOVEFILE_REPLACE_EXISTING the move refuses a name that is taken,
// so the file is whole the moment it has its name and nothing is replaced.
TnewFileResult MoveToFreeName(const std::string& temp, const std::string& name, std::string& reason) {
  const std::wstring from = Wide(temp);
  const std::wstring to = Wide(name);
  if (Injected(kStepRename, reason)) {
    DeleteFileW(from.c_str());
    return kNewFileFailed;
  }
  if (RetryWhileBusy([&] { return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0; }))
    return kNewFileWritten;
  const DWORD error = GetLastError();
  DeleteFileW(from.c_str());
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return kNewFileNameTaken;
  reason = ErrorText(error);
  return kNewFileFailed;
}

// The disk keeps what was flushed to it: there is no storage beyond it.
bool StoreFolder(const std::string&, size_t, std::string&) { return true; }

// ---- One copy of the game per save ---------------------------------------------------------------

TlockResult SysLockFolder(const char* folder, std::string& reason) {
  SysUnlockFolder();
  lockPath = JoinWide(Wide(folder), kLockName);
  HANDLE file = INVALID_HANDLE_VALUE;
  const bool opened = RetryWhileBusy(
      [&] {
        file = CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_HIDDEN, nullptr);
        return file != INVALID_HANDLE_VALUE;
      },
      kLockRetryMillis);
  if (!opened) {
    reason = ErrorText(GetLastError());
    return kLockUnavailable;
  }
  OVERLAPPED whole{};
  if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
    lockFile = file;
    return kLockTaken;
  }
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return kLockHeld;
  reason = ErrorText(error);
  return kLockUnavailable;
}

void SysUnlockFolder() {
  if (lockFile == INVALID_HANDLE_VALUE) return;
  // Closing the handle lets go of the lock. The file is removed only when it
  // can be had alone, so no other copy holds it open: opened unshared, a copy
  // starting meanwhile finds it busy and tries again.
  CloseHandle(lockFile);
  lockFile = INVALID_HANDLE_VALUE;
  HANDLE alone = CreateFileW(lockPath.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (alone != INVALID_HANDLE_VALUE) CloseHandle(alone);
}
