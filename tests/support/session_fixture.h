// The session tests' fixture: a world with a red emitter at work, played on
// the scripted platform to its end. Shared by the tests every system runs
// (tests/session_test.cpp) and those of one system's own notices (tests/linux/).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "game/world.h"
#include "services/streams.h"
#include "shell/game.h"
#include "system/file_faults.h"
#include "tests/support/save_files.h"
#include "tests/support/script.h"
#include "tests/support/temp_dir.h"

constexpr int kTestScale = 3;  // a 1920-pixel display
constexpr int64_t kLeaveHelp = 10;

// The window pixel in the middle of cell (x, y).
inline int CellPixel(int cell) { return (cell * kCellSize + kCellSize / 2) * kTestScale; }

inline Tbytes WorldBytes() {
  ToutStream out;
  EXPECT_EQ(SerialiseWorld(out), nullptr);
  return out.bytes;
}

class Session : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    script::Reset();
    // Red money to buy and upgrade with, and a level-1 red emitter at
    // (30, 20) facing right, whose charge changes the world at every step.
    money[0] = kMoney;
    generators = {Tgenerator{30, 20, 0, 1, 0, kFacingRight}};
    genCount[0] = 1;
    ASSERT_TRUE(SaveGame());
    original = Saved();
    Restart();
  }
  // The scripted platform as at start-up, the save as the test began.
  void Restart() {
    script::Reset();
    script::SetFrameLimit(20000);
    script::SetFrameMillis(kFrameMillis);
    WriteFile("save", original);
  }
  void TearDown() override {
    ClearFileFaults();
    script::Reset();
    TempDirTest::TearDown();
  }

  // Runs the game to its end; `onFrame` is called after every presented frame.
  int Play(std::function<void(int index)> onFrame = nullptr) {
    script::OnPresent([&](int index) {
      if (onFrame) onFrame(index);
    });
    testing::internal::CaptureStdout();  // "generator spawned"
    testing::internal::CaptureStderr();
    const int status = RunGame();
    errors = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    return status;
  }

  // Leaves the help screen and buys a red generator at (5, 5) at `millis`.
  static void BuyAt(int64_t millis) {
    script::KeyPress(kLeaveHelp, kKeyEnter);
    script::Move(millis, CellPixel(5), CellPixel(5));
    script::Click(millis + 1, kButtonLeft);
  }

  static Tbytes Saved() { return ReadFile("save"); }
  static bool BoughtIn(const Tbytes& save) {
    ToutStream record;
    WriteU8(record, 5);
    WriteU8(record, 5);
    return save.size() == 5418 + 2 * 8 &&
           std::equal(record.bytes.begin(), record.bytes.end(), save.end() - 8);
  }

  static constexpr int32_t kMoney = 6'000'000;
  static constexpr int64_t kFrameMillis = 40;
  Tbytes original;
  std::string errors;
};
