// The 5 ms step clock, and a suspended machine caught up.
#include <gtest/gtest.h>

#include "game/world.h"
#include "shell/game.h"
#include "tests/support/script.h"
#include "tests/support/temp_dir.h"
#include "tests/support/worlds.h"

namespace {

int CountDueSteps() {
  int steps = 0;
  while (ShouldTick()) ++steps;
  return steps;
}

class StepClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script::Reset();
    lastTime = script::Now();
    tickAccumulator = 0;
  }
};

TEST_F(StepClockTest, TwoSecondsWithoutCallsGiveFourHundredSteps) {
  script::Advance(2000);
  EXPECT_EQ(CountDueSteps(), 400);
  EXPECT_FALSE(ShouldTick());
}

TEST_F(StepClockTest, RemaindersCarryOver) {
  script::Advance(7);
  EXPECT_EQ(CountDueSteps(), 1);
  script::Advance(3);
  EXPECT_EQ(CountDueSteps(), 1);  // 2 left over + 3
  script::Advance(4);
  EXPECT_EQ(CountDueSteps(), 0);
  script::Advance(1);
  EXPECT_EQ(CountDueSteps(), 1);
}

TEST_F(StepClockTest, AMillisecondBetweenTheTwoClockReadsIsLost) {
  script::SetMillisPerClockRead(1);
  script::Advance(10);
  // Each ShouldTick reads the clock twice, and the millisecond between the
  // reads is never counted: half of the time passes unseen.
  int steps = 0;
  for (int call = 0; call < 100; ++call) steps += ShouldTick() ? 1 : 0;
  EXPECT_EQ(steps, (10 + 99) / 5);
}

TEST_F(StepClockTest, FortyHoursAwayAreAllCountedAndTheClockStillStops) {
  const int64_t fortyHours = int64_t{40} * 3600 * 1000;
  script::Advance(fortyHours);
  EXPECT_EQ(CountDueSteps(), 28'800'000);
  EXPECT_FALSE(ShouldTick());
}

class SuspendedMachine : public TempDirTest {
 protected:
  // A level-1000 green emitter feeds a green extractor: the green balance
  // grows by exactly one at every step.
  static void SaveStepCounter() {
    script::Reset();
    generators = {Record(10, 10, 1, kFacingRight, kLevelCeiling),
                  Record(11, 10, 1, kFacingExtractor, kLevelCeiling)};
    genCount[1] = 2;
    ASSERT_TRUE(SaveGame());
  }
};

// The machine sleeps for a night wherever the game happens to be; on waking,
// the clock says how long it was and every step of the night is run.
TEST_F(SuspendedMachine, EveryStepOfTheNightRunsOnWaking) {
  constexpr int64_t kNight = int64_t{10} * 3600 * 1000;
  const struct {
    const char* where;
    int64_t at;
    bool minimised;
  } cases[] = {{"on the help screen", 50, false}, {"in play", 500, false}, {"minimised in play", 500, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    SaveStepCounter();
    script::Reset();
    script::KeyPress(100, kKeyEnter);  // leaves the help screen
    if (c.minimised) script::SetWindowVisible(300, false);
    script::SuspendAt(c.at, kNight);
    const int64_t closeAt = kNight + 1000;
    script::Close(closeAt);
    ASSERT_EQ(RunGame(), 0);
    const int64_t steps = money[1];
    EXPECT_GE(steps, closeAt / kTickLength - 1);
    EXPECT_LE(steps, script::Now() / kTickLength + 1);
  }
}

}  // namespace
