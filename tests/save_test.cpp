// The save file: its exact bytes, loading back, truncated and longer files,
// and saving that never damages the previous save, whatever fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game/world.h"
#include "services/streams.h"
#include "shell/game.h"
#include "system/file_faults.h"
#include "tests/support/golden.h"
#include "tests/support/save_files.h"
#include "tests/support/save_fixture.h"
#include "tests/support/script.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kEmptySaveBytes = 5418;

// ---- Layout ---------------------------------------------------------------------

TEST_F(SaveTest, EmptyWorldIsExactlyTheHeaderAndGrid) {
  script::Reset();
  money[0] = -5;
  money[1] = 0x01020304;
  money[2] = INT32_MIN;
  grid[1][0][0] = 7;
  grid[0][1][1] = 9;
  grid[59][29][2] = 0xAB;
  ASSERT_TRUE(SaveGame());

  const Tbytes bytes = ReadFile("save");
  ASSERT_EQ(bytes.size(), kEmptySaveBytes);
  const Tbytes header = {0xFB, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01, 0x00,
                         0x00, 0x00, 0x80, 0,    0,    0,    0,    0,    0};
  EXPECT_EQ(Tbytes(bytes.begin(), bytes.begin() + 18), header);
  // The byte of [x, y, c] is at 18 + 180 y + 3 x + c.
  EXPECT_EQ(bytes[18 + 3 + 0], 7);
  EXPECT_EQ(bytes[18 + 180 + 1], 9);
  EXPECT_EQ(bytes[5417], 0xAB);
  EXPECT_EQ(std::count(bytes.begin() + 18, bytes.end(), 0), 5400 - 3);

  ResetWorld();
  ASSERT_EQ(LoadGame(), kSaveLoaded);
  EXPECT_EQ(money[0], -5);
  EXPECT_EQ(money[1], 0x01020304);
  EXPECT_EQ(money[2], INT32_MIN);
  EXPECT_EQ(grid[1][0][0], 7);
  EXPECT_EQ(grid[0][1][1], 9);
  EXPECT_EQ(grid[59][29][2], 0xAB);
  EXPECT_TRUE(generators.empty());
}

TEST_F(SaveTest, TwoGeneratorWorldEndsInItsTwoRecords) {
  const Tbytes bytes = TwoGeneratorSave();
  ToutStream serialised;
  EXPECT_EQ(SerialiseWorld(serialised), nullptr);
  EXPECT_EQ(serialised.bytes, bytes) << "a save and the serialised world differ";
  ASSERT_EQ(bytes.size(), 5434u);
  const Tbytes counts = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00};
  EXPECT_EQ(Tbytes(bytes.begin() + 12, bytes.begin() + 18), counts);
  const Tbytes records = {0x04, 0x07, 0x00, 0x03, 0x00, 0xFA, 0x00, 0x01,
                          0x3B, 0x1D, 0x02, 0x01, 0x00, 0x00, 0x00, 0x04};
  EXPECT_EQ(Tbytes(bytes.end() - 16, bytes.end()), records);
}

// Odd values are kept as they are, and the counts announce the records with
// 16-bit wrap-around: 65535 + 1 + 2 announces 2.
TEST_F(SaveTest, SaveLoadSaveKeepsEveryValueAndTheListOrder) {
  script::Reset();
  money[1] = INT32_MAX;
  genCount[0] = 65535;
  genCount[1] = 1;
  genCount[2] = 2;
  generators.push_back({.x = 200, .y = 255, .color = 9, .level = 0, .charge = 65535, .facing = 77});
  generators.push_back({.x = 3, .y = 3, .color = 1, .level = 1000, .charge = 999, .facing = 2});
  generators.push_back({.x = 3, .y = 3, .color = 2, .level = 65535, .charge = 1, .facing = 4});
  genCount[2] = 3;  // 65535 + 1 + 3 wraps to 3: all three records
  const std::vector<Tgenerator> saved = generators;
  ASSERT_TRUE(SaveGame());
  const Tbytes first = ReadFile("save");

  ResetWorld();
  ASSERT_EQ(LoadGame(), kSaveLoaded);
  ASSERT_EQ(generators.size(), saved.size());
  for (size_t i = 0; i < saved.size(); ++i) EXPECT_TRUE(SameGenerator(generators[i], saved[i])) << i;
  EXPECT_EQ(genCount[0], 65535);
  EXPECT_EQ(money[1], INT32_MAX);
  ASSERT_TRUE(SaveGame());
  EXPECT_EQ(ReadFile("save"), first);
}

TEST_F(SaveTest, SelectionsAreNotSaved) {
  const Tbytes plain = TwoGeneratorSave();
  MakeTwoGeneratorWorld();
  selFacing = kFacingExtractor;
  selColor = 2;
  ASSERT_TRUE(SaveGame());
  EXPECT_EQ(ReadFile("save"), plain);

  std::string errors;
  EXPECT_EQ(RunScriptedGame(errors), 0) << errors;
  EXPECT_EQ(selFacing, kFacingUp);
  EXPECT_EQ(selColor, 0);
}

// ---- Loading ----------------------------------------------------------------------

TEST_F(SaveTest, LongerFileLoadsOnlyItsAnnouncedRecords) {
  Tbytes bytes = TwoGeneratorSave();
  // A third record nobody announced, and some stray bytes.
  const Tbytes extra = {1, 1, 0, 1, 0, 0, 0, 0, 0xEE, 0xEE, 0xEE};
  bytes.insert(bytes.end(), extra.begin(), extra.end());
  WriteFile("save", bytes);

  ResetWorld();
  ASSERT_EQ(LoadGame(), kSaveLoaded);
  ASSERT_EQ(generators.size(), 2u);
  EXPECT_EQ(generators[1].x, 59);
  EXPECT_EQ(ReadFile("save"), bytes) << "loading changed the file";

  // A whole run writes the world back without the stray bytes.
  std::string errors;
  ASSERT_EQ(RunScriptedGame(errors), 0) << errors;
  EXPECT_EQ(ReadFile("save").size(), 5434u);
}

// Only a missing file is no save; what is there but cannot be read as a world
// is refused, and the world stays as created either way.
TEST_F(SaveTest, AbsentAndUnloadableFilesLeaveTheWorldAsCreated) {
  const TunloadableCase cases[] = {
      {"no file at all", [] {}, kNoSave},
      {"a directory", [] { fs::create_directory("save"); }, kSaveRefused},
  };
  ExpectWorldLeftAsCreated(cases);
}

// Cuts inside a balance, the counts, the grid, a record, and one byte short of
// the last record: the game stops before the help screen and leaves the file.
TEST_F(SaveTest, TruncatedFileStopsStartUpAndStaysAsItWas) {
  const Tbytes whole = TwoGeneratorSave();
  for (size_t cut : {0u, 2u, 13u, 18u, 1000u, 5417u, 5418u, 5421u, 5433u}) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const Tbytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    WriteFile("save", prefix);
    std::string errors;
    EXPECT_EQ(RunScriptedGame(errors), 255);
    EXPECT_EQ(errors, "Error reading from stream");
    EXPECT_EQ(script::FramesPresented(), 0) << "the help screen was shown";
    EXPECT_EQ(ReadFile("save"), prefix);
    EXPECT_EQ(Entries(dir()), std::set<std::string>{"save"});
  }
}

// A file offered to the game from outside (the browser's load) is checked
// before anything is replaced: whole exactly when LoadGame reads it all.
TEST_F(SaveTest, WholeSaveAgreesWithLoadingAndTouchesNothing) {
  const Tbytes two = TwoGeneratorSave();
  Tbytes longer = two;
  longer.insert(longer.end(), {1, 2, 3});
  // Counts of 65535 and 1 wrap to no records at all; 65535 alone announces them all.
  Tbytes wrapped(kEmptySaveBytes, 0);
  wrapped[12] = wrapped[13] = 0xFF;
  wrapped[14] = 1;
  Tbytes announcedAll = wrapped;
  announcedAll[14] = 0;
  struct Tcase {
    const char* what;
    Tbytes bytes;
    bool whole;
  };
  std::vector<Tcase> cases = {
      {"two records", two, true},
      {"longer than announced", longer, true},
      {"counts that wrap to none", wrapped, true},
      {"65535 records announced, none there", announcedAll, false},
  };
  for (size_t cut : {0u, 13u, 17u, 18u, 5417u, 5418u, 5433u})
    cases.push_back({"cut", Tbytes(two.begin(), two.begin() + static_cast<std::ptrdiff_t>(cut)), false});
  for (const Tcase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.bytes.size()) + " bytes");
    MakeTwoGeneratorWorld();
    EXPECT_EQ(WholeSave(c.bytes), c.whole);
    EXPECT_EQ(money[0], 1234);
    EXPECT_EQ(generators.size(), 2u);
    WriteFile("save", c.bytes);
    ResetWorld();
    EXPECT_EQ(LoadGame() == kSaveLoaded, c.whole);
  }
}

TEST_F(SaveTest, RunWithoutSaveSeedsAndSavesANewWorld) {
  std::string errors;
  ASSERT_EQ(RunScriptedGame(errors), 0) << errors;
  EXPECT_EQ(errors, "");
  EXPECT_EQ(ReadFile("save").size(), kEmptySaveBytes);
  EXPECT_EQ(Entries(dir()), std::set<std::string>{"save"});
}

// ---- Saving safely ------------------------------------------------------------------

struct TfaultCase {
  const char* what;
  TfileStep step;
  int nth;
  int error;
};

// Every failing step leaves the old save byte for byte, removes the temporary
// file and says which file and why, in one line.
TEST_F(SaveTest, FailedSaveKeepsTheOldSave) {
  const TfaultCase cases[] = {
      {"read-only save", kStepCheckTarget, 1, EACCES},
      {"unwritable directory", kStepCreateTemp, 1, EACCES},
      {"full disk at once", kStepWrite, 1, ENOSPC},
      {"failure half-way", kStepWrite, 2, EIO},
      {"failed flush", kStepSync, 1, EIO},
      {"failed rename", kStepRename, 1, EXDEV},
  };
  const Tbytes old = TwoGeneratorSave();
  for (const TfaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    MakeTwoGeneratorWorld();
    money[0] = 1;
    ClearFileFaults();
    InjectFileFault(c.step, c.nth, c.error);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SaveGame());
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, std::string("PIGMENTBURGH: cannot save the game to \"save\": ") +
                          std::strerror(c.error) + "\n");
    EXPECT_EQ(ReadFile("save"), old);
    EXPECT_EQ(Entries(dir()), std::set<std::string>{"save"});
  }
}

// A save said to be made survives a power cut that comes right after it, on
// a disk that keeps only what it was told to keep: the new file's bytes were
// flushed before it took the save's name, and that name was made to last.
TEST_F(SaveTest, SaveThatSucceededSurvivesAPowerCut) {
  for (const bool replacing : {true, false}) {
    SCOPED_TRACE(replacing ? "over an older save" : "the first save");
    std::filesystem::remove("save");
    const Tbytes old = replacing ? TwoGeneratorSave() : Tbytes{};
    MakeTwoGeneratorWorld();
    money[0] = 1;
    RecordFlushes();
    ASSERT_TRUE(SaveGame());
    const Tbytes saved = ReadFile("save");
    ASSERT_NE(saved, old);
    EXPECT_EQ(AfterPowerCut("save", old), saved);
    ClearFileFaults();
  }
}

// A list its counts do not announce could not be loaded back as it is: fewer
// records than announced would stop every later start, more would be dropped.
TEST_F(SaveTest, ListTheCountsDoNotAnnounceKeepsTheOldSave) {
  const Tbytes old = TwoGeneratorSave();
  struct Tcase {
    const char* what;
    uint16_t red, green;
    size_t listed;
  };
  const Tcase cases[] = {
      {"a generator of no colour sold", 1, 0, 0},
      {"65,536 generators, announced as 0", 65535, 1, 65536},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    script::Reset();
    genCount[0] = c.red;
    genCount[1] = c.green;
    generators.resize(c.listed);
    ToutStream serialised;
    serialised.bytes = {1};
    EXPECT_NE(SerialiseWorld(serialised), nullptr);
    EXPECT_TRUE(serialised.bytes.empty());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SaveGame());
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.rfind("PIGMENTBURGH: cannot save the game to \"save\": ", 0), 0u) << errors;
    EXPECT_EQ(ReadFile("save"), old);
  }
}

// Through the whole program: a save that turns read-only, or a folder that
// turns unwritable, during play ends the run with status 1 and a message naming
// the save by its full path, and the old save survives.
TEST_F(SaveTest, UnwritableSaveEndsTheRunWithStatusOne) {
  const Tbytes old = TwoGeneratorSave();
  const std::string told = "PIGMENTBURGH: cannot save the game to \"" + (dir() / "save").string() +
                           "\": " + std::strerror(EACCES) + "\n";
  for (const TfileStep step : {kStepCheckTarget, kStepCreateTemp}) {
    SCOPED_TRACE(step);
    ClearFileFaults();
    InjectFileFault(step, 1, EACCES);
    std::string errors;
    EXPECT_EQ(RunScriptedGame(errors), 1);
    EXPECT_EQ(errors, told);
    EXPECT_EQ(ReadFile("save"), old);
    EXPECT_EQ(Entries(dir()), std::set<std::string>{"save"});
  }
}

// ---- The same bytes on every target ------------------------------------------------

// Whole scripted sessions on the fake clock: a new world seeded from the clock,
// and a prepared world played with every command (harvest, buy in two colours
// and facings, upgrade, sell) and thousands of steps between. The saves are
// files in tests/golden/, the same on every target, so a save made on one
// system plays on another. With PIGMENT_RECORD_GOLDEN=1 they are recorded.
TEST_F(SaveTest, ScriptedSessionsSaveTheSameBytesOnEveryTarget) {
  const auto cell = [](int c) { return (c * kCellSize + kCellSize / 2) * 3; };  // scale 3 on 1920 pixels
  struct Tcase {
    const char* golden;
    void (*play)(int (*cell)(int));
  };
  const Tcase cases[] = {
      {"new_world.save", [](int (*)(int)) {}},
      {"played_world.save",
       [](int (*at)(int)) {
         WriteFile("save", TwoGeneratorSave());
         script::Reset();
         script::Move(20, at(10), at(12));
         script::Click(30, kButtonLeft);   // a red emitter facing up
         script::Click(400, kButtonLeft);  // upgraded
         script::KeyPress(500, 'B');
         script::KeyPress(510, kKeyRight);
         script::Move(520, at(4), at(8));
         script::ButtonDown(530, kButtonRight);  // harvests the 200 red at (4, 8)
         script::ButtonUp(900, kButtonRight);
         script::Move(1000, at(4), at(7));
         script::KeyPress(1010, kKeySpace);  // the first red emitter sold
         script::KeyPress(1100, 'E');
         script::Move(1200, at(20), at(20));
         script::Click(1210, kButtonLeft);  // a blue extractor
       }},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.golden);
    std::filesystem::remove("save");
    script::Reset();
    c.play(+cell);
    script::SetFrameLimit(5000);
    script::KeyPress(10, kKeyEnter);
    script::Close(20'000);  // four thousand steps in
    std::string errors;
    const Tbytes bytes = [&] {
      script::SetExecutableDirectory({});
      testing::internal::CaptureStderr();
      testing::internal::CaptureStdout();
      const int status = RunGame();
      testing::internal::GetCapturedStdout();
      errors = testing::internal::GetCapturedStderr();
      EXPECT_EQ(status, 0) << errors;
      return ReadFile("save");
    }();
    EXPECT_TRUE(MatchesGoldenFile(c.golden, bytes));
  }
}

}  // namespace
