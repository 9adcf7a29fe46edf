// The save-file tests' own world and fixture, shared by the tests every
// system runs (tests/save_test.cpp) and those of one system's files
// (tests/linux/).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>

#include "game/world.h"
#include "system/file_faults.h"
#include "tests/support/save_files.h"
#include "tests/support/script.h"
#include "tests/support/temp_dir.h"

inline bool SameGenerator(const Tgenerator& a, const Tgenerator& b) {
  return a.x == b.x && a.y == b.y && a.color == b.color && a.level == b.level && a.charge == b.charge &&
         a.facing == b.facing;
}

// A red level-3 emitter at (4, 7) facing right with charge 250, then a blue
// extractor at (59, 29) just bought.
inline void MakeTwoGeneratorWorld() {
  script::Reset();
  money[0] = 1234;
  money[1] = -7;
  money[2] = 40;
  genCount[0] = 1;
  genCount[2] = 1;
  grid[4][8][0] = 200;
  grid[59][29][2] = 3;
  generators.push_back({.x = 4, .y = 7, .color = 0, .level = 3, .charge = 250, .facing = kFacingRight});
  generators.push_back({.x = 59, .y = 29, .color = 2, .level = 1, .charge = 0, .facing = kFacingExtractor});
}

inline Tbytes TwoGeneratorSave() {
  MakeTwoGeneratorWorld();
  EXPECT_TRUE(SaveGame());
  return ReadFile("save");
}

// Something by the name "save" that LoadGame must not take for a world,
// made by `make`, and what LoadGame is to say of it.
struct TunloadableCase {
  const char* what;
  void (*make)();
  TloadResult result;
};
// Each case leaves the world as it was created.
template <size_t N>
void ExpectWorldLeftAsCreated(const TunloadableCase (&cases)[N]) {
  for (const TunloadableCase& c : cases) {
    SCOPED_TRACE(c.what);
    script::Reset();
    std::filesystem::remove("save");
    c.make();
    money[0] = 55;
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadGame(), c.result);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(money[0], 55);
    EXPECT_TRUE(generators.empty());
  }
}

class SaveTest : public TempDirTest {
 protected:
  void TearDown() override {
    ClearFileFaults();
    TempDirTest::TearDown();
  }
};
