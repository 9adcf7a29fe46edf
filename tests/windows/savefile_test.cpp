// Where the save lives on Windows and one copy per save, through the whole
// program on the scripted platform: beside a game that may write its folder
// (under a name that is not ASCII), in %APPDATA%\pigmentburgh beside one that
// may not, and a second copy stopped by a lock another process holds.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game/world.h"
#include "system/file_faults.h"
#include "system/system.h"
#include "tests/support/save_files.h"
#include "tests/support/script.h"
#include "tests/support/temp_dir.h"
#include "tests/windows/child_process.h"

namespace {

namespace fs = std::filesystem;

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

class WindowsSaveFile : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    game_ = dir() / fs::path(u8"Jöran's games 游戏");
    fs::create_directory(game_);
  }
  void TearDown() override {
    script::Reset();  // lets go of the lock
    ClearFileFaults();
    TempDirTest::TearDown();
  }
  int Run(std::string& errors) { return RunScriptedGame(errors, game_); }
  fs::path game_;
};

TEST_F(WindowsSaveFile, LivesBesideAGameThatMayWriteItsFolder) {
  WriteFile(game_ / "save", SaveWithRed(4));
  std::string errors;
  ASSERT_EQ(Run(errors), 0) << errors;
  EXPECT_EQ(errors, "");
  EXPECT_EQ(money[0], 4);
  EXPECT_EQ(ReadFile(game_ / "save"), SaveWithRed(4));
  EXPECT_EQ(Entries(game_), std::set<std::string>{"save"}) << "the lock or a temporary file was left";
}

// The player's own folder is the real %APPDATA%\pigmentburgh: a test that
// finds a save there leaves it alone.
TEST_F(WindowsSaveFile, LivesInTheRoamingAppDataBesideAGameThatMayNot) {
  const fs::path player = fs::path(SysPlayerDataFolder());
  ASSERT_FALSE(player.empty());
  if (fs::exists(player / "save")) GTEST_SKIP() << "a player's save is in " << player.string();
  const bool madeFolder = !fs::exists(player);
  WriteFile(game_ / "save", SaveWithRed(5));
  InjectFileFault(kStepCheckFolder, 1, EROFS);  // the game's own folder may not be written
  std::string errors;
  const int status = Run(errors);
  const Tbytes written = ReadFile(player / "save");
  fs::remove(player / "save");
  if (madeFolder) fs::remove(player);
  ASSERT_EQ(status, 0) << errors;
  EXPECT_EQ(errors, "");
  EXPECT_EQ(written, SaveWithRed(5)) << "the save beside the game was not carried to " << player.string();
  EXPECT_EQ(ReadFile(game_ / "save"), SaveWithRed(5)) << "the save beside the game changed";
}

TEST_F(WindowsSaveFile, ASecondCopyStopsBeforeTouchingAnything) {
  WriteFile(game_ / "save", SaveWithRed(7));
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  Tchild first = StartChild("hold-lock", Utf8(game_), writeEnd);
  CloseHandle(writeEnd);
  char told = 0;
  DWORD got = 0;
  while (told != kTellTaken && told != kTellRefused && ReadFile(readEnd, &told, 1, &got, nullptr) &&
         got == 1) {
  }
  CloseHandle(readEnd);
  ASSERT_EQ(told, kTellTaken);
  const std::set<std::string> before = Entries(game_);

  std::string errors;
  EXPECT_EQ(Run(errors), 1);
  const std::string save = Utf8(game_ / "save");
  EXPECT_EQ(errors, "PIGMENTBURGH: another copy of the game is already running with the save \"" + save +
                        "\". This copy stops without touching it.\n");
  EXPECT_EQ(script::MessageBoxes(),
            std::vector<std::string>{"Another copy of the game is already running with the save \"" + save +
                                     "\".\nThis copy stops without touching it."});
  EXPECT_EQ(script::WindowOpens(), 0);
  EXPECT_EQ(ReadFile(game_ / "save"), SaveWithRed(7));
  EXPECT_EQ(Entries(game_), before);

  // Once the first copy has ended, however it ended, the game starts.
  TerminateProcess(first.process, 1);
  FinishChild(first);
  EXPECT_EQ(Run(errors), 0) << errors;
  EXPECT_EQ(money[0], 7);
}

// A save that cannot be loaded (here a folder by that name) is kept as it is,
// the player told, and the world played written beside it.
TEST_F(WindowsSaveFile, AnUnloadableSaveIsKeptAndTheWorldWrittenBesideIt) {
  fs::create_directory(game_ / "save");
  std::string errors;
  EXPECT_EQ(Run(errors), 0);
  const std::string save = Utf8(game_ / "save");
  const std::string beside = Utf8(game_ / "save.new");
  EXPECT_EQ(errors, "PIGMENTBURGH: cannot load the game from \"" + save + "\": " + std::strerror(EISDIR) +
                        ". The file is left as it is. A new world is played and saved to \"" + beside +
                        "\".\nPIGMENTBURGH: saved the game to \"" + beside + "\"; \"" + save +
                        "\", which could not be loaded, is left as it was\n");
  EXPECT_TRUE(fs::is_directory(game_ / "save"));
  EXPECT_EQ(ReadFile(game_ / "save.new").size(), 5418u);
  EXPECT_EQ(script::MessageBoxes().size(), 1u);
}

}  // namespace
