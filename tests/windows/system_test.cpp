// The operating system on Windows: files opened and refused, the
// all-or-nothing replacement and what a killed save leaves, the one-copy
// lock across processes, folders under names that are not ASCII, standard
// output nobody reads, the console's end notices and the clock.
#include "system/system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "services/services.h"
#include "system/file_faults.h"
#include "tests/support/save_files.h"
#include "tests/support/temp_dir.h"
#include "tests/windows/child_process.h"

namespace {

namespace fs = std::filesystem;

// A path as the game names it: UTF-8.
std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The system's own words for an error, as the game gives them.
std::string SystemText(DWORD error) {
  char text[512] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      error, 0, text, sizeof text, nullptr);
  std::string message(text, length);
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return message;
}

const Tbytes kOld(5418, 7);

// Whether the read-only flag keeps this process from writing `name`: Wine
// run as root lets root write whatever the flag says.
bool ReadOnlyHolds(const wchar_t* name) {
  HANDLE file = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return true;
  CloseHandle(file);
  return false;
}

class WindowsSystem : public TempDirTest {
 protected:
  void TearDown() override {
    ClearFileFaults();
    SysUnlockFolder();
    for (const auto& entry : fs::recursive_directory_iterator(dir()))
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    TempDirTest::TearDown();
  }
};

// ---- Opening files ----------------------------------------------------------------

TEST_F(WindowsSystem, OpensFilesAndRefusesWhatIsNoFileOfOurs) {
  WriteFile("save", {1, 2, 3});
  WriteFile("read-only", {4});
  SetFileAttributesW(L"read-only", FILE_ATTRIBUTE_READONLY);
  fs::create_directory("folder");
  struct Tcase {
    const char* name;
    TopenMode mode;
    TopenResult result;
    std::string reason;
  };
  const Tcase cases[] = {
      {"save", kOpenForUpdate, kFileOpened, ""},
      {"absent", kOpenForUpdate, kFileAbsent, ""},
      {"absent-folder\\save", kOpenForReading, kFileAbsent, ""},
      {"folder", kOpenForUpdate, kFileRefused, std::strerror(EISDIR)},
      {"read-only", kOpenForReading, kFileOpened, ""},
      {"read-only", kOpenForUpdate, kFileRefused,
       "it may be read but not written (" + SystemText(ERROR_ACCESS_DENIED) + ")"},
  };
  const bool readOnlyHolds = ReadOnlyHolds(L"read-only");
  for (const Tcase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.mode == kOpenForUpdate ? " for update" : " for reading"));
    if (c.result == kFileRefused && c.name == std::string("read-only") && !readOnlyHolds) continue;
    TsysFile file = kNoFile;
    std::string reason;
    EXPECT_EQ(SysOpenExisting(c.name, c.mode, file, reason), c.result);
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(file != kNoFile, c.result == kFileOpened);
    SysClose(file);
  }
  TsysFile file = kNoFile;
  std::string reason;
  ASSERT_EQ(SysOpenExisting("save", kOpenForReading, file, reason), kFileOpened);
  uint8_t bytes[8] = {};
  EXPECT_EQ(SysRead(file, bytes, sizeof bytes), 3);
  EXPECT_EQ(bytes[2], 3);
  EXPECT_EQ(SysRead(file, bytes, sizeof bytes), 0) << "the end of the file";
  SysClose(file);
}

// ---- Replacing files --------------------------------------------------------------

// A player whose name is not ASCII keeps the save under it: folders made,
// tried, locked and changed into, the save written and read back.
TEST_F(WindowsSystem, FoldersAndFilesUnderNamesThatAreNotAscii) {
  const fs::path folder = dir() / fs::path(u8"Zoë Łódź 游戏") / fs::path(u8"données");
  SysMakeFolders(Utf8(folder));
  ASSERT_TRUE(fs::is_directory(folder));
  std::string reason;
  EXPECT_TRUE(SysCanWriteIn(Utf8(folder), reason)) << reason;
  EXPECT_EQ(SysLockFolder(Utf8(folder).c_str(), reason), kLockTaken) << reason;
  const std::string save = SysJoin(Utf8(folder), "save");
  EXPECT_EQ(save, Utf8(folder / "save"));
  const TreplaceResult replaced = SysReplaceFile(save.c_str(), kOld);
  EXPECT_EQ(replaced.outcome, TreplaceResult::kReplaced) << replaced.reason;
  EXPECT_EQ(replaced.file, save);
  EXPECT_EQ(ReadFile(folder / "save"), kOld);
  TsysFile file = kNoFile;
  ASSERT_EQ(SysOpenExisting(save.c_str(), kOpenForUpdate, file, reason), kFileOpened) << reason;
  SysClose(file);
  EXPECT_TRUE(SysExists(save));
  ASSERT_TRUE(SysChangeFolder(Utf8(folder), reason)) << reason;
  EXPECT_EQ(SysCurrentFolder(), Utf8(folder));
  SysUnlockFolder();
  EXPECT_EQ(Entries(folder), std::set<std::string>{"save"}) << "a probe or the lock was left behind";
}

TEST_F(WindowsSystem, AFailedReplacementLeavesTheOldFileAndNoTemporaryOne) {
  WriteFile("save", kOld);
  SetFileAttributesW(L"save", FILE_ATTRIBUTE_READONLY);
  const bool readOnlyHolds = ReadOnlyHolds(L"save");
  SetFileAttributesW(L"save", FILE_ATTRIBUTE_NORMAL);
  struct Tcase {
    const char* what;
    void (*prepare)();
    std::string reason;
  };
  const Tcase cases[] = {
      {"a read-only save", [] { SetFileAttributesW(L"save", FILE_ATTRIBUTE_READONLY); },
       SystemText(ERROR_ACCESS_DENIED)},
      {"a failing flush", [] { InjectFileFault(kStepSync, 1, EIO); }, std::strerror(EIO)},
      {"a failing move", [] { InjectFileFault(kStepRename, 1, EACCES); }, std::strerror(EACCES)},
      {"a full disk half-way", [] { InjectFileFault(kStepWrite, 2, ENOSPC); }, std::strerror(ENOSPC)},
  };
  const std::vector<uint8_t> bigger(3 * kWriteChunk, 9);
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.reason == SystemText(ERROR_ACCESS_DENIED) && !readOnlyHolds) continue;
    ClearFileFaults();
    c.prepare();
    const TreplaceResult result = SysReplaceFile("save", bigger);
    SetFileAttributesW(L"save", FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(result.outcome, TreplaceResult::kNotReplaced);
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(ReadFile("save"), kOld);
    EXPECT_EQ(Entries(dir()), std::set<std::string>{"save"});
  }
  ClearFileFaults();
  fs::remove("save");
  fs::create_directory("save");
  const TreplaceResult folder = SysReplaceFile("save", bigger);
  EXPECT_EQ(folder.outcome, TreplaceResult::kNotReplaced);
  EXPECT_EQ(folder.reason, std::strerror(EISDIR));
  EXPECT_TRUE(fs::is_directory("save"));
}

// Another program (a virus scanner, a sync client) holding the save alone for
// a moment, as the game opens or replaces it, is waited for: the save is not
// taken for an unreadable one, nor the world left unsaved.
TEST_F(WindowsSystem, ASaveAnotherProgramHoldsForAMomentIsWaitedFor) {
  const Tbytes newer(5426, 8);
  struct Tcase {
    const char* what;
    bool (*step)(const Tbytes&);
  };
  const Tcase cases[] = {
      {"opened for update",
       [](const Tbytes&) {
         TsysFile file = kNoFile;
         std::string reason;
         const bool opened = SysOpenExisting("save", kOpenForUpdate, file, reason) == kFileOpened;
         SysClose(file);
         return opened;
       }},
      {"replaced",
       [](const Tbytes& bytes) {
         return SysReplaceFile("save", bytes).outcome == TreplaceResult::kReplaced;
       }},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("save", kOld);
    HANDLE held = CreateFileW(L"save", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::thread letGo([held] {
      Sleep(150);
      CloseHandle(held);
    });
    EXPECT_TRUE(c.step(newer));
    letGo.join();
  }
  EXPECT_EQ(ReadFile("save"), newer);
}

// A game killed while it writes leaves the old save and a partial temporary
// file; the next save clears that, but never the file of a game that runs or
// one still being written.
TEST_F(WindowsSystem, AKilledSaveLeavesTheOldFileAndItsLeftoverIsCleared) {
  WriteFile("save", kOld);
  Tchild killed = StartChild("die-mid-write", Utf8(dir() / "save"));
  const DWORD killedId = killed.id;
  ASSERT_EQ(FinishChild(killed), 42u) << "the child was not stopped in its write";
  EXPECT_EQ(ReadFile("save"), kOld);
  const fs::path leftover = ".save." + std::to_string(killedId) + ".tmp";
  EXPECT_EQ(fs::file_size(leftover), kWriteChunk + kWriteChunk / 2);

  Tchild running = StartChild("hold-lock", Utf8(dir() / "elsewhere"));
  ASSERT_NE(running.process, nullptr);
  const fs::path ofRunning = ".save." + std::to_string(running.id) + ".tmp";
  WriteFile(ofRunning, {1});
  const fs::path beingWritten = ".save.4294967000.tmp";
  HANDLE writing = CreateFileW(beingWritten.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(writing, INVALID_HANDLE_VALUE);

  const std::vector<uint8_t> fresh(100, 5);
  EXPECT_EQ(SysReplaceFile("save", fresh).outcome, TreplaceResult::kReplaced);
  EXPECT_EQ(ReadFile("save"), Tbytes(fresh.begin(), fresh.end()));
  EXPECT_FALSE(fs::exists(leftover)) << "the killed game's leftover is still there";
  EXPECT_TRUE(fs::exists(ofRunning)) << "a running game's file was cleared";
  EXPECT_TRUE(fs::exists(beingWritten)) << "a file being written was cleared";
  CloseHandle(writing);
  FinishChild(running, 0);
}

// ---- One copy per save ------------------------------------------------------------

TEST_F(WindowsSystem, TheLockKeepsOutASecondProcessAndGoesAwayWithItsOwner) {
  fs::create_directory("game");
  const std::string folder = Utf8(dir() / "game");
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  Tchild first = StartChild("hold-lock", folder, writeEnd);
  CloseHandle(writeEnd);
  char taken = 0;
  DWORD got = 0;
  while (taken != kTellTaken && taken != kTellRefused && ReadFile(readEnd, &taken, 1, &got, nullptr) &&
         got == 1) {
  }
  CloseHandle(readEnd);
  ASSERT_EQ(taken, kTellTaken);
  // The lock file is there while the lock is held, hidden from the player.
  const DWORD attributes = GetFileAttributesW((dir() / "game" / "pigmentburgh.lock").c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);

  std::string reason;
  EXPECT_EQ(SysLockFolder(folder.c_str(), reason), kLockHeld);
  Tchild second = StartChild("try-lock", folder);
  EXPECT_EQ(FinishChild(second), static_cast<DWORD>(kLockHeld));

  // Killed, as a crash or the task manager would: the lock goes with it, and
  // the next game takes it, and removes the file as it lets go.
  TerminateProcess(first.process, 1);
  FinishChild(first);
  EXPECT_EQ(SysLockFolder(folder.c_str(), reason), kLockTaken) << reason;
  SysUnlockFolder();
  EXPECT_EQ(Entries(dir() / "game"), std::set<std::string>{});

  EXPECT_EQ(SysLockFolder(Utf8(dir() / "absent").c_str(), reason), kLockUnavailable);
  EXPECT_EQ(reason, SystemText(ERROR_PATH_NOT_FOUND));
}

// ---- Folders ----------------------------------------------------------------------

TEST_F(WindowsSystem, KnowsWhichFoldersMayBeWritten) {
  WriteFile("file", {});
  std::string reason;
  EXPECT_TRUE(SysCanWriteIn(Utf8(dir()), reason)) << reason;
  EXPECT_EQ(Entries(dir()), std::set<std::string>{"file"}) << "the probe was left behind";
  EXPECT_FALSE(SysCanWriteIn(Utf8(dir() / "file"), reason));
  EXPECT_EQ(reason, std::strerror(ENOTDIR));
  EXPECT_FALSE(SysCanWriteIn(Utf8(dir() / "absent"), reason));
  EXPECT_EQ(reason, SystemText(ERROR_FILE_NOT_FOUND));
}

TEST_F(WindowsSystem, NamesTheGamesFolders) {
  EXPECT_EQ(SysJoin("C:\\Games\\pigmentburgh", "save"), "C:\\Games\\pigmentburgh\\save");
  EXPECT_EQ(SysJoin("C:\\", "save"), "C:\\save");
  EXPECT_EQ(SysJoin("D:/games/", "save"), "D:/games/save");

  wchar_t self[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  EXPECT_EQ(SysExecutableFolder(), Utf8(fs::path(std::wstring(self, length)).parent_path()));

  const char* appData = std::getenv("APPDATA");
  ASSERT_NE(appData, nullptr) << "Windows always sets APPDATA";
  EXPECT_EQ(fs::path(SysPlayerDataFolder()), fs::path(appData) / "pigmentburgh");
}

// ---- Standard output ------------------------------------------------------------------

// What comes through a pipe until every writer has closed it, or until
// `millis` have passed: a test never waits on a pipe for ever.
std::string ReadAll(HANDLE from, DWORD millis = 20'000) {
  std::string bytes;
  const ULONGLONG deadline = GetTickCount64() + millis;
  while (GetTickCount64() < deadline) {
    DWORD waiting = 0;
    // Once every writer has closed it, reads take what is left and then fail.
    const bool open = PeekNamedPipe(from, nullptr, 0, nullptr, &waiting, nullptr);
    if (open && waiting == 0) {
      Sleep(5);
      continue;
    }
    char buffer[4096];
    DWORD got = 0;
    if (!ReadFile(from, buffer, open ? std::min<DWORD>(waiting, sizeof buffer) : sizeof buffer, &got,
                  nullptr))
      break;
    bytes.append(buffer, got);
  }
  return bytes;
}

std::string Lines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "generator spawned\r\n";
  return lines;
}

TEST_F(WindowsSystem, StandardOutputNeverHoldsTheGameUp) {
  // A pipe nobody reads: the game goes on and ends, dropping whole lines.
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  Tchild unread = StartChild("stdout-lines", "20000", writeEnd);
  CloseHandle(writeEnd);
  EXPECT_EQ(FinishChild(unread), 0u) << "a full pipe held the game up";
  // The test program's own lines come first.
  std::string kept = ReadAll(readEnd);
  CloseHandle(readEnd);
  kept.erase(0, kept.find("generator spawned"));
  EXPECT_GT(kept.size(), 0u);
  EXPECT_LT(kept.size(), Lines(20000).size()) << "nothing was dropped: the pipe was not full";
  EXPECT_EQ(kept, Lines(static_cast<int>(kept.size() / 19)));

  // A pipe that is read gets every line, even as the game ends at once.
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  std::string read;
  std::thread reader([&] { read = ReadAll(readEnd); });
  Tchild reading = StartChild("stdout-lines", "3", writeEnd);
  CloseHandle(writeEnd);
  EXPECT_EQ(FinishChild(reading), 0u);
  reader.join();
  CloseHandle(readEnd);
  EXPECT_EQ(read.substr(std::min(read.size(), read.find("generator spawned"))), Lines(3));

  // A file, as "pigmentburgh.exe > out.txt" makes it.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE file = CreateFileW(L"out.txt", GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  Tchild toFile = StartChild("stdout-lines", "3", file);
  EXPECT_EQ(FinishChild(toFile), 0u);
  CloseHandle(file);
  const Tbytes written = ReadFile("out.txt");
  const std::string text(written.begin(), written.end());
  EXPECT_EQ(text.substr(std::min(text.size(), text.find("generator spawned"))), Lines(3));

  // None at all, as from the Explorer.
  Tchild none = StartChild("stdout-lines", "3");
  EXPECT_EQ(FinishChild(none), 0u);
}

// ---- End notices ------------------------------------------------------------------

// Ctrl+C in the console the game runs in is noted, not fatal, and so is
// Ctrl+Break where the system can send it.
TEST_F(WindowsSystem, TheConsolesCtrlCIsNotedAsAnEndNotice) {
  Tchild ctrlC = StartChild("console-notice", "c", nullptr, CREATE_NEW_CONSOLE);
  EXPECT_EQ(FinishChild(ctrlC), static_cast<DWORD>(CTRL_C_EVENT + 1));
  Tchild ctrlBreak = StartChild("console-notice", "break", nullptr, CREATE_NEW_CONSOLE);
  const DWORD code = FinishChild(ctrlBreak);
  if (code != 100) {
    EXPECT_EQ(code, static_cast<DWORD>(CTRL_BREAK_EVENT + 1));
  }
}

// Started from a console without one of its own, as the windowed game is from
// a Command Prompt that does not wait for it, the game leaves that console to
// the programs typed there next: their Ctrl+C does not end it.
TEST_F(WindowsSystem, TheConsoleOfTheStarterIsLeftToIt) {
  Tchild starter = StartChild("console-starter", "", nullptr, CREATE_NEW_CONSOLE);
  EXPECT_EQ(FinishChild(starter), 0u) << "the game took the console it was started from";
}

// ---- The clock --------------------------------------------------------------------

TEST_F(WindowsSystem, TheClocksCountTheTimeSlept) {
  const int64_t millis = SysMillis();
  const int64_t micros = SysMicros();
  SysSleepUntilMicros(micros + 30'000);
  EXPECT_GE(SysMicros(), micros + 30'000) << "the sleep ended early";
  Sleep(20);
  // Whole milliseconds: one may be lost at each end.
  EXPECT_GE(SysMillis() - millis, 50 - 2);
  int64_t last = SysMillis();
  for (int i = 0; i < 1000; ++i) {
    const int64_t now = SysMillis();
    ASSERT_GE(now, last) << "the clock went back";
    last = now;
  }
}

}  // namespace
