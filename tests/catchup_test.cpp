// Catching up after an absence through the main loop: which input keeps the
// steps from batching, eight hours on the help screen against plain stepping,
// frames and quitting while the most crowded field a save can hold catches
// up, and a clock that goes backwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/world.h"
#include "services/services.h"
#include "shell/game.h"
#include "tests/support/script.h"
#include "tests/support/snapshot.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/worlds.h"

namespace {

constexpr int64_t kEightHoursMillis = int64_t{8} * 60 * 60 * 1000;
constexpr int kScale = 3;  // the scripted desktop is 1920 wide

// ---- What counts as pending -------------------------------------------------------

TEST(CommandsPending, SeesExactlyTheInputTheCommandsAct) {
  struct Tcase {
    const char* what;
    script::Tevent event;
    bool pending;
  };
  using E = script::Tevent;
  const Tcase cases[] = {
      {"nothing", {E::kMove, 100, 100}, false},
      {"an unbound key", {E::kKeyDown, 'Q'}, false},
      {"left Shift alone", {E::kKeyDown, kKeyLeftShift}, false},
      {"right Shift", {E::kKeyDown, kKeyRightShift}, false},
      {"the middle button", {E::kButtonDown, kButtonMiddle}, false},
      {"a facing key", {E::kKeyDown, kKeyLeft}, true},
      {"the second key of a pair", {E::kKeyDown, 'W'}, true},
      {"the extractor key", {E::kKeyDown, 'E'}, true},
      {"a colour key", {E::kKeyDown, 'C'}, true},
      {"Enter", {E::kKeyDown, kKeyEnter}, true},
      {"Space", {E::kKeyDown, kKeySpace}, true},
      {"Escape", {E::kKeyDown, kKeyEscape}, true},
      {"a left click", {E::kButtonDown, kButtonLeft}, true},
      {"the right button held", {E::kButtonDown, kButtonRight}, true},
      {"a close request", {E::kClose}, true},
  };
  for (const Tcase& c : cases) {
    script::Reset();
    script::At(0, c.event);
    EXPECT_EQ(CommandsPending(), c.pending) << c.what;
    EXPECT_EQ(CommandsPending(), c.pending) << c.what << ", asked again: a peek consumes nothing";
  }
  // The hit is still there for the commands to read.
  script::Reset();
  script::KeyPress(0, 'G');
  ASSERT_TRUE(CommandsPending());
  EXPECT_EQ(KeyHits('G'), 1);
  EXPECT_FALSE(CommandsPending());
  // A left button still held after its click was read is nothing to act on.
  script::ButtonDown(1, kButtonLeft);
  script::Advance(1);
  ASSERT_TRUE(CommandsPending());
  EXPECT_EQ(ButtonHits(kButtonLeft), 1);
  EXPECT_FALSE(CommandsPending());
  EXPECT_TRUE(ButtonHeld(kButtonLeft));
}

// ---- Eight hours away ----------------------------------------------------------------

// Green counts steps: an emitter feeds an extractor one unit a step, so the
// green balance grows by exactly one per step. Red is where the click buys: a
// level-1000 emitter keeps the cell (21, 10) stocked for the extractor bought
// there. Blue records below row 15 give the fast path chains of every speed.
void BuildWorld() {
  script::Reset();
  generators.push_back(Record(10, 10, 1, kFacingRight, kLevelCeiling));
  generators.push_back(Record(11, 10, 1, kFacingExtractor, kLevelCeiling));
  generators.push_back(Record(20, 10, 0, kFacingRight, kLevelCeiling));
  const int levels[] = {1, 2, 3, 7, 250, 999, 1000, 500};
  for (int i = 0; i < 8; ++i) {
    const int x = 4 + 5 * i;
    generators.push_back(Record(x, 20, 2, kFacingExtractor, levels[i], 37 * i));
    generators.push_back(Record(x, 21, 2, kFacingUp, levels[(i + 3) % 8], 101 * i));
    generators.push_back(Record(x + 1, 20, 2, kFacingLeft, levels[(i + 5) % 8], 13 * i));
    grid[x][20][2] = static_cast<uint8_t>(i % 2 == 0 ? 0 : 255);
  }
  genCount[0] = 1;
  genCount[1] = 2;
  genCount[2] = 24;
  money[0] = 100;
  money[1] = 7;
  money[2] = 2'000'000'000;
}

class EightHoursAway : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    BuildWorld();
    ASSERT_TRUE(SaveGame());
    start_ = Capture();
    script::Reset();
  }

  // Plain stepping from the saved world: `steps` steps, with the left click
  // on (21, 10) read by the commands of step `clickStep`.
  Tsnapshot SteppedPlainly(int64_t steps, int64_t clickStep) {
    script::Reset();
    Restore(start_);
    selFacing = kFacingExtractor;
    for (int64_t step = 1; step <= steps; ++step) {
      if (step == clickStep) {
        FeedPointer(kCellX * 8 * kScale + 4, kCellY * 8 * kScale + 4);
        FeedButtonDown(kButtonLeft);
        HandleInput();
        FeedButtonUp(kButtonLeft);
      }
      UpdateWorld();
    }
    return Capture();
  }

  static constexpr int kCellX = 21;
  static constexpr int kCellY = 10;
  Tsnapshot start_;
};

// The player leaves the start-up help, points at (21, 10), picks the
// extractor, and opens the help again, which stays open for eight hours. The
// clock moves on while the steps are caught up, and a click arrives in the
// middle of that: it buys once, at the step whose commands first saw it.
TEST_F(EightHoursAway, TheBurstEqualsPlainSteppingAndAMidBurstClickBuysOnce) {
  constexpr int64_t kHelpAgainAt = 100;
  constexpr int64_t kClickAfterReturn = 700;
  script::KeyPress(10, kKeyEnter);
  script::Move(20, kCellX * 8 * kScale + 4, kCellY * 8 * kScale + 4);
  script::KeyPress(30, 'E');
  script::KeyPress(kHelpAgainAt, kKeyEnter);
  enum { kPlaying, kAway, kCatchingUp, kBack } phase = kPlaying;
  script::OnPresent([&](int) {
    const bool help = script::PointerVisible();
    if (phase == kPlaying && help && script::Now() > kHelpAgainAt) {
      phase = kAway;
      script::Advance(kEightHoursMillis);
      script::KeyPress(script::Now() + 1, kKeyEnter);
      script::Click(script::Now() + kClickAfterReturn, kButtonLeft);
    } else if (phase == kAway && help) {
      // The help closes after this frame; from here every clock read takes a
      // millisecond, so time passes while the burst runs.
      phase = kCatchingUp;
      script::SetMillisPerClockRead(1);
    } else if (phase == kCatchingUp && !help && tickAccumulator < kTickLength) {
      // Frames are shown while the burst runs; this one follows its end.
      phase = kBack;
      script::SetMillisPerClockRead(0);
      script::Close(script::Now() + 100);
    }
  });
  BeginStdoutCapture();
  const int status = RunGame();
  const std::string out = EndStdoutCapture();
  ASSERT_EQ(status, 0);
  ASSERT_EQ(phase, kBack);
  const Tsnapshot end = Capture();

  EXPECT_EQ(out, "generator spawned\r\n") << "the click buys exactly once";
  ASSERT_EQ(generators.size(), start_.records.size() + 1);
  const Tgenerator bought = generators.back();
  ASSERT_EQ(bought.x, kCellX);
  ASSERT_EQ(bought.facing, kFacingExtractor);
  ASSERT_EQ(bought.level, 1);
  // Every step adds one to the green balance; the extractor bought at step S
  // has acted once per thousand steps since, and its charge tells the rest.
  const int64_t steps = int64_t{money[1]} - start_.balances[1];
  const int64_t price = 5 * int64_t{start_.counts[0]} + 5;
  const int64_t earned = int64_t{money[0]} - start_.balances[0] + price;
  const int64_t clickStep = steps + 1 - (1000 * earned + bought.charge);
  EXPECT_GE(steps, kEightHoursMillis / kTickLength) << "the time the burst took is stepped too";
  EXPECT_GT(clickStep, 1000) << "the click was applied before the burst";
  EXPECT_LT(clickStep, steps - 1000) << "the click was applied after the burst";

  EXPECT_EQ(FirstDifference(SteppedPlainly(steps, clickStep), end), "");
}

// ---- Responsive however far behind ------------------------------------------------

// Green counts steps here too: the emitter is listed before the extractor, and
// nothing else in these worlds is green.
void AddStepCounter() {
  generators.insert(generators.begin(), {Record(20, 29, 1, kFacingRight, kLevelCeiling),
                                         Record(21, 29, 1, kFacingExtractor, kLevelCeiling)});
  genCount[1] = static_cast<uint16_t>(genCount[1] + 2);
}

int64_t StepsCounted(const Tsnapshot& start) { return int64_t{money[1]} - start.balances[1]; }

struct TquitKind {
  const char* what;
  void (*at)(int64_t millis);
};
const TquitKind kQuits[] = {
    {"Escape", [](int64_t millis) { script::KeyPress(millis, kKeyEscape); }},
    {"a close request", [](int64_t millis) { script::Close(millis); }},
};

class FarBehind : public TempDirTest {};

// A crafted save of 65,535 generators, too crowded to plan, comes back from
// eight hours on the help screen: stepping it all takes many minutes of work.
// Frames keep coming while it catches up, and a quit ends the game within a
// second, saving the world exactly as far as it was stepped.
TEST_F(FarBehind, ACrowdedFieldShowsFramesAndQuitsWithinASecond) {
  constexpr int kFramesBeforeQuit = 5;
  for (const TquitKind& quit : kQuits) {
    SCOPED_TRACE(quit.what);
    FillCrowded(3, kLevelCeiling, kMostRecords - 2);
    AddStepCounter();
    ASSERT_TRUE(SaveGame());
    const Tsnapshot start = Capture();
    script::Reset();
    script::KeyPress(10, kKeyEnter);
    script::KeyPress(100, kKeyEnter);
    enum { kPlaying, kAway, kCatchingUp } phase = kPlaying;
    std::vector<int64_t> shown;  // from the last frame of the help screen on
    int64_t quitAt = -1;
    script::OnPresent([&](int) {
      const bool help = script::PointerVisible();
      if (phase == kPlaying && help && script::Now() > 100) {
        phase = kAway;
        script::Advance(kEightHoursMillis);
        script::KeyPress(script::Now() + 1, kKeyEnter);
      } else if (phase == kAway && help) {
        // The help closes after this frame; from here every clock read takes
        // a millisecond, standing for the work done between them.
        phase = kCatchingUp;
        script::SetMillisPerClockRead(1);
        shown.push_back(script::Now());
      } else if (phase == kCatchingUp) {
        shown.push_back(script::Now());
        if (shown.size() == kFramesBeforeQuit) {
          quitAt = script::Now() + 1;
          quit.at(quitAt);
        }
      }
    });
    ASSERT_EQ(RunGame(), 0);
    const int64_t endedAt = script::Now();

    ASSERT_GE(quitAt, 0) << "the game ended before the quit";
    for (size_t i = 1; i < shown.size(); ++i)
      EXPECT_LE(shown[i] - shown[i - 1], 100) << "between frames " << i - 1 << " and " << i;
    EXPECT_LE(endedAt - quitAt, 1000) << "from the quit to the end";
    EXPECT_GT(tickAccumulator, kEightHoursMillis / 2) << "the quit came long before the world caught up";

    script::Reset();
    ASSERT_EQ(LoadGame(), kSaveLoaded);
    ASSERT_EQ(generators.size(), size_t{kMostRecords});
    const Tsnapshot saved = Capture();
    const int64_t steps = StepsCounted(start);
    EXPECT_GT(steps, 20) << "the world was stepped while it caught up";
    Restore(start);
    for (int64_t i = 0; i < steps; ++i) UpdateWorld();
    EXPECT_EQ(FirstDifference(Capture(), saved), "") << "after " << steps << " steps";
  }
}

// The clock is seen going back an hour during play, visible or minimised: no
// time has passed, so steps and their commands go on, frames or sleeps come
// as before, and Escape or a close request ends the game at once.
TEST_F(FarBehind, AClockGoingBackAnHourStillQuits) {
  constexpr int64_t kBackAt = 500;
  constexpr int64_t kHour = int64_t{60} * 60 * 1000;
  constexpr int64_t kQuitAfter = 300;
  for (const bool minimised : {false, true}) {
    for (const TquitKind& quit : kQuits) {
      SCOPED_TRACE(testing::Message() << quit.what << (minimised ? ", minimised" : ""));
      script::Reset();
      AddStepCounter();
      ASSERT_TRUE(SaveGame());
      const Tsnapshot start = Capture();
      script::Reset();
      script::SetFrameLimit(2000);
      script::KeyPress(10, kKeyEnter);
      if (minimised) script::SetWindowVisible(20, false);
      bool wentBack = false;
      int64_t quitAt = 0;
      // Pumps come in play whether frames are shown or not.
      script::OnPump([&] {
        if (wentBack || script::Now() < kBackAt) return;
        wentBack = true;
        script::Advance(-kHour);
        quitAt = script::Now() + kQuitAfter;
        quit.at(quitAt);
        if (minimised) script::SetWindowVisible(script::Now(), false);
      });
      ASSERT_EQ(RunGame(), 0);
      const int64_t endedAt = script::Now();

      ASSERT_TRUE(wentBack);
      EXPECT_LE(endedAt - quitAt, 100) << "from the quit to the end";
      script::Reset();
      ASSERT_EQ(LoadGame(), kSaveLoaded);
      const int64_t steps = StepsCounted(start);
      EXPECT_GE(steps, (kBackAt + kQuitAfter) / kTickLength - 5) << "steps went on after the clock went back";
      EXPECT_LE(steps, (kBackAt + kQuitAfter + 100) / kTickLength);
    }
  }
}

}  // namespace
