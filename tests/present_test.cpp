// Presenting only what changed, on the scripted platform: the rows handed on
// rebuild every frame exactly, an unchanged frame hands on nothing, and the
// frame-rate counter still counts every frame drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/world.h"
#include "screens/draw.h"
#include "shell/game.h"
#include "tests/support/script.h"
#include "tests/support/temp_dir.h"
#include "tests/support/worlds.h"

namespace {

constexpr int kScale = 3;  // the scripted display is 1920 wide

bool RowsEqual(const script::Tframe& a, const script::Tframe& b, int row) {
  const auto start = static_cast<std::ptrdiff_t>(row) * kCanvasWidth;
  return std::equal(a.begin() + start, a.begin() + start + kCanvasWidth, b.begin() + start);
}

class Presenting : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    script::Reset();
    money[0] = 100;
    generators = {Record(10, 10, 0, kFacingRight, 1)};
    genCount[0] = 1;
    ASSERT_TRUE(SaveGame());
    script::Reset();
  }
  static void PointAtCell(int64_t millis, int x, int y) {
    script::Move(millis, (8 * x + 4) * kScale, (8 * y + 4) * kScale);
  }
};

// A session with the pointer moving, a purchase, the help screen opened and
// left again: a screen that takes only the rows handed on shows every frame.
TEST_F(Presenting, TheRowsHandedOnRebuildEveryFrame) {
  script::KeepFrames(true);
  script::KeyPress(100, kKeyEnter);
  PointAtCell(200, 20, 5);
  PointAtCell(300, 20, 25);
  script::Click(400, kButtonLeft);
  script::KeyPress(600, kKeyEnter);
  script::KeyPress(800, kKeyEnter);
  script::Close(1000);
  ASSERT_EQ(RunGame(), 0);

  const std::vector<script::Tframe>& frames = script::Frames();
  const std::vector<TrowSpan>& spans = script::ChangedRows();
  ASSERT_EQ(spans.size(), frames.size());
  ASSERT_FALSE(frames.empty());
  ASSERT_EQ(spans.front().first, 0);
  ASSERT_EQ(spans.front().count, kCanvasHeight) << "the first frame is handed on whole";
  script::Tframe screen = frames.front();
  int unchanged = 0, partial = 0;
  for (size_t i = 1; i < frames.size(); ++i) {
    const TrowSpan span = spans[i];
    SCOPED_TRACE(testing::Message() << "frame " << i << ", rows " << span.first << " + " << span.count);
    ASSERT_GE(span.first, 0);
    ASSERT_LE(span.first + span.count, kCanvasHeight);
    if (span.count > 0) {
      // The span is tight: its first and last rows did change.
      EXPECT_FALSE(RowsEqual(screen, frames[i], span.first));
      EXPECT_FALSE(RowsEqual(screen, frames[i], span.first + span.count - 1));
    }
    const auto start = static_cast<std::ptrdiff_t>(span.first) * kCanvasWidth;
    std::copy(frames[i].begin() + start, frames[i].begin() + start + span.count * kCanvasWidth,
              screen.begin() + start);
    ASSERT_TRUE(screen == frames[i]) << "a changed row was not handed on";
    unchanged += span.count == 0 ? 1 : 0;
    partial += span.count > 0 && span.count < kCanvasHeight ? 1 : 0;
  }
  EXPECT_GT(unchanged, 0);
  EXPECT_GT(partial, 0);
}

// On the help screen and in a calm world nearly every frame is the one before:
// nothing is handed on, yet each is drawn and counted by the frame rate.
TEST_F(Presenting, UnchangedFramesHandOnNothingAndStillCount) {
  script::KeyPress(1000, kKeyEnter);
  script::Close(3500);
  std::vector<bool> help;
  script::OnPresent([&help](int) { help.push_back(script::PointerVisible()); });
  ASSERT_EQ(RunGame(), 0);

  const std::vector<TrowSpan>& spans = script::ChangedRows();
  ASSERT_EQ(spans.size(), help.size());
  int helpChanges = 0, playChanges = 0;
  for (size_t i = 0; i < spans.size(); ++i)
    (help[i] ? helpChanges : playChanges) += spans[i].count > 0 ? 1 : 0;
  EXPECT_EQ(helpChanges, 1) << "only the first frame of the help screen";
  // The first frame of play, then the frame-rate counter once a second: the
  // level-1 emitter pushes nothing in these few seconds.
  EXPECT_LE(playChanges, 1 + 3);
  EXPECT_GE(FPS::rateShown, 1000 / 16 - 1) << "a frame not handed on was not counted";
}

}  // namespace
