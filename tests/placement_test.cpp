// The window's scale and place: the width rule, the fit on the usable area
// with the window manager's frame, and start-up choosing both before the first
// frame.
#include "shell/placement.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "services/view.h"
#include "shell/game.h"
#include "tests/support/script.h"
#include "tests/support/temp_dir.h"

static void PrintTo(const TscreenRect& r, std::ostream* out) {
  *out << r.w << "x" << r.h << " at (" << r.x << ", " << r.y << ")";
}

namespace {

constexpr TframeSize kNoFrame{0, 0, 0, 0};
constexpr TframeSize kTitleBar{20, 1, 1, 1};  // a title bar and thin borders

TEST(ChooseScale, DividesByFourHundredEightyOneAndNeverGivesZero) {
  struct Tcase {
    int width;
    uint8_t scale;
  };
  const Tcase cases[] = {{1920, 3}, {1366, 2}, {2560, 5}, {1440, 2},      {481, 1},      {480, 1},
                         {320, 1},  {0, 1},    {-5, 1},   {481 * 256, 1}, {481 * 257, 1}};
  for (const Tcase& c : cases) EXPECT_EQ(ChooseScale(c.width), c.scale) << c.width;
}

TEST(FittingScale, TheWidthRuleUnlessTheFramedWindowWouldLeaveTheUsableArea) {
  struct Tcase {
    const char* what;
    TscreenRect display;
    TscreenRect usable;
    TframeSize frame;
    int scale;
  };
  const Tcase cases[] = {
      // Where the width rule fits, nothing changes.
      {"full HD", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, kTitleBar, 3},
      {"a small laptop", {0, 0, 1366, 768}, {0, 0, 1366, 768}, kTitleBar, 2},
      {"an old display", {0, 0, 800, 600}, {0, 0, 800, 600}, kTitleBar, 1},
      {"a tall 4K display", {0, 0, 3840, 2160}, {0, 0, 3840, 2160}, kTitleBar, 7},
      {"full HD under a bottom panel", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, kTitleBar, 3},
      // Wide displays: the height decides.
      {"an ultrawide 2560x1080", {0, 0, 2560, 1080}, {0, 0, 2560, 1080}, kTitleBar, 3},
      {"an ultrawide 3440x1440", {0, 0, 3440, 1440}, {0, 0, 3440, 1440}, kTitleBar, 5},
      {"two full HD side by side", {0, 0, 3840, 1080}, {0, 0, 3840, 1080}, kTitleBar, 3},
      {"a super ultrawide", {0, 0, 5120, 1440}, {0, 0, 5120, 1440}, kTitleBar, 5},
      {"four displays in a row", {0, 0, 7680, 1080}, {0, 0, 7680, 1080}, kTitleBar, 3},
      // The frame counts: 4 x 270 fills 1080 rows exactly, with no room for a title bar.
      {"an ultrawide 2560x1080 without a window manager",
       {0, 0, 2560, 1080},
       {0, 0, 2560, 1080},
       kNoFrame,
       4},
      {"an ultrawide 2560x1080 under a top panel", {0, 0, 2560, 1080}, {0, 24, 2560, 1056}, kNoFrame, 3},
      {"a dock beside the window", {0, 0, 1920, 1200}, {500, 0, 1420, 1200}, kTitleBar, 2},
      // Short displays: never below 1, even where nothing fits.
      {"a very short display", {0, 0, 1920, 400}, {0, 0, 1920, 400}, kTitleBar, 1},
      {"a display shorter than the canvas", {0, 0, 1920, 200}, {0, 0, 1920, 200}, kTitleBar, 1},
      {"a display of no size", {0, 0, 0, 0}, {0, 0, 0, 0}, kTitleBar, 1},
      // What the system may report oddly.
      {"no usable area reported", {0, 0, 2560, 1080}, {0, 0, 0, 0}, kTitleBar, 3},
      {"a frame reported negative", {0, 0, 2560, 1080}, {0, 0, 2560, 1080}, {-20, -1, -1, -1}, 4},
      {"a width whose factor wraps in 8 bits", {0, 0, 481 * 256, 1080}, {0, 0, 481 * 256, 1080}, kNoFrame, 1},
  };
  for (const Tcase& c : cases) EXPECT_EQ(FittingScale(c.display, c.usable, c.frame), c.scale) << c.what;
}

TEST(PlaceClient, CentredOnTheDisplayAndMovedInsideTheUsableArea) {
  struct Tcase {
    const char* what;
    TscreenRect display;
    TscreenRect usable;
    int width, height;
    TframeSize frame;
    TscreenRect client;
  };
  const TscreenRect fullHd{0, 0, 1920, 1080};
  const Tcase cases[] = {
      {"centred", fullHd, fullHd, 1440, 810, kTitleBar, {240, 135, 1440, 810}},
      {"centred on the whole display, a bottom panel clear",
       fullHd,
       {0, 0, 1920, 1040},
       1440,
       810,
       kTitleBar,
       {240, 135, 1440, 810}},
      {"below a tall top panel", fullHd, {0, 200, 1920, 880}, 1440, 810, kTitleBar, {240, 220, 1440, 810}},
      {"above a tall bottom panel", fullHd, {0, 0, 1920, 900}, 1440, 810, kTitleBar, {240, 89, 1440, 810}},
      {"beside a wide dock", fullHd, {400, 0, 1520, 1080}, 1440, 810, kTitleBar, {401, 135, 1440, 810}},
      {"on a display right of another",
       {1920, 0, 2560, 1440},
       {1920, 0, 2560, 1440},
       2400,
       1350,
       kTitleBar,
       {2000, 45, 2400, 1350}},
      {"too tall: the title bar stays on the display",
       {0, 0, 800, 250},
       {0, 0, 800, 250},
       480,
       270,
       kTitleBar,
       {160, 20, 480, 270}},
      {"no usable area reported", fullHd, {0, 0, 0, 0}, 1440, 810, kTitleBar, {240, 135, 1440, 810}},
  };
  for (const Tcase& c : cases)
    EXPECT_EQ(PlaceClient(c.display, c.usable, c.width, c.height, c.frame), c.client) << c.what;
}

class WindowAtStartUp : public TempDirTest {};

// The frame is known only once the window is open: a window opened at the
// scale that fits without one is shrunk and placed anew before the first frame.
TEST_F(WindowAtStartUp, TheScaleIsFinalBeforeTheFirstFrame) {
  struct Tcase {
    const char* what;
    TscreenRect display;
    std::vector<TscreenRect> placements;  // opened, then placed with the frame known
  };
  const Tcase cases[] = {
      {"an ultrawide display", {0, 0, 2560, 1080}, {{320, 0, 1920, 1080}, {560, 135, 1440, 810}}},
      {"full HD", {0, 0, 1920, 1080}, {{240, 135, 1440, 810}, {240, 135, 1440, 810}}},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    script::Reset();
    script::SetDisplay(c.display, c.display);
    script::SetWindowFrame(kTitleBar);
    script::KeyPress(10, kKeyEnter);
    script::Close(50);
    std::vector<int> scales;
    script::OnPresent([&scales](int) { scales.push_back(CanvasView().scale); });
    ASSERT_EQ(RunGame(), 0);
    EXPECT_EQ(script::WindowPlacements(), c.placements);
    ASSERT_FALSE(scales.empty());
    EXPECT_EQ(scales.front(), 3);
    EXPECT_EQ(scales.back(), 3);
  }
}

}  // namespace
