// The field as a touchpad: a finger moves the pointer by its own movement, a
// tap clicks where the pointer is and leaves the help screen, a held finger
// harvests; and a touch session saves the same world as mouse and keys.
#include "services/touch.h"

#include <gtest/gtest.h>

#include "services/services.h"
#include "services/view.h"
#include "tests/support/session_fixture.h"

namespace {

constexpr int kSlop = 8;

class TouchPad : public testing::Test {
 protected:
  void SetUp() override {
    ResetInput();
    // A page's canvas at scale 2 with black around the game, the pointer at
    // (100, 50) from the game's corner.
    SetCanvasView({2, {10, 20}, true});
    SetTapSlop(kSlop);
    FeedPointer(10 + 100, 20 + 50);
  }
  void TearDown() override {
    ResetInput();
    SetCanvasView({3, {0, 0}});
  }
  static TwindowPoint Pointer() { return {PointerX(), PointerY()}; }
};

TEST_F(TouchPad, AFingerMovesThePointerByItsMovementNotToItsPlace) {
  FeedTouchDown(700, 400, 0);  // anywhere: the pointer stays where it was
  FeedTouchMove(700 + kSlop, 400 - kSlop);
  EXPECT_EQ(Pointer(), (TwindowPoint{100, 50})) << "a fingertip's wobble moved it";
  FeedTouchMove(720, 400);  // beyond the wobble: followed from here, no jump
  EXPECT_EQ(Pointer(), (TwindowPoint{100, 50}));
  FeedTouchMove(735, 390);
  EXPECT_EQ(Pointer(), (TwindowPoint{115, 40}));
  // Past the field's edges the pointer stays on its last pixel.
  FeedTouchMove(-5000, 99999);
  EXPECT_EQ(Pointer(), (TwindowPoint{0, kCanvasHeight * 2 - 1}));
  FeedTouchUp(100);
  EXPECT_EQ(ButtonHits(kButtonLeft), 0) << "a finger that moved the pointer also clicked";
  EXPECT_EQ(TapHits(), 0);
}

TEST_F(TouchPad, OnlyAShortStillTouchIsATapAndItClicksAtThePointer) {
  struct Tcase {
    const char* what;
    int wanderX;
    int64_t heldMillis;
    int taps;
  };
  const Tcase cases[] = {
      {"a tap", 0, 120, 1},
      {"a tap with a wobble", kSlop, 400, 1},
      {"a finger resting", 0, 401, 0},
      {"a short drag", kSlop + 1, 100, 0},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    FeedTouchDown(300, 300, 1000);
    FeedTouchMove(300 + c.wanderX, 300);
    FeedTouchUp(1000 + c.heldMillis);
    EXPECT_EQ(ButtonHits(kButtonLeft), c.taps);
    EXPECT_EQ(TapHits(), c.taps);
    EXPECT_FALSE(ButtonHeld(kButtonLeft));
    EXPECT_EQ(Pointer(), (TwindowPoint{100, 50}));
  }
}

// Tapping a touch control makes mouse events of the page's own, beside the
// canvas; the next tap on the field still clicks, and a harvest harvests.
TEST_F(TouchPad, AMouseSeenBesideTheCanvasTakesNothingFromTheFinger) {
  FeedPointer(5, 5);
  FeedTouchDown(300, 300, 0);
  FeedTouchUp(50);
  EXPECT_EQ(ButtonHits(kButtonLeft), 1);
  EXPECT_EQ(Pointer(), (TwindowPoint{100, 50}));
  FeedPointer(5, 5);
  SetTouchHarvest(true);
  FeedTouchDown(300, 300, 100);
  EXPECT_TRUE(ButtonHeld(kButtonRight));
  FeedTouchUp(200);
}

TEST_F(TouchPad, WhileHarvestingAHeldFingerHoldsTheRightButtonAlongItsPath) {
  SetTouchHarvest(true);
  FeedTouchDown(300, 300, 0);
  EXPECT_TRUE(ButtonHeld(kButtonRight));
  FeedTouchMove(300, 340);
  FeedTouchMove(300, 360);
  EXPECT_EQ(Pointer(), (TwindowPoint{100, 70}));
  EXPECT_TRUE(ButtonHeld(kButtonRight));
  FeedTouchUp(900);
  EXPECT_FALSE(ButtonHeld(kButtonRight));
  EXPECT_EQ(ButtonHits(kButtonLeft), 0) << "a harvest bought";

  // Harvesting turned off under a held finger lets go; a finger the system
  // takes away does too.
  FeedTouchDown(300, 300, 1000);
  SetTouchHarvest(false);
  EXPECT_FALSE(ButtonHeld(kButtonRight));
  FeedTouchUp(2000);
  SetTouchHarvest(true);
  FeedTouchDown(300, 300, 3000);
  FeedTouchCancel();
  EXPECT_FALSE(ButtonHeld(kButtonRight));
}

// The same play, once by mouse and keys and once by touch on the field with
// the controls' keys, leaves the same save, byte for byte.
class TouchSession : public Session {
 protected:
  Tbytes PlayedBy(bool touch) {
    Restart();
    int64_t fingerX = 0;  // where the finger is, moving the pointer
    // Leaves the pointer on the middle of cell (x, y), from where it is.
    auto aim = [&, pointerX = 0, pointerY = 0](int64_t at, int x, int y) mutable {
      if (!touch) {
        script::Move(at, CellPixel(x), CellPixel(y));
        return;
      }
      fingerX += 1000;
      script::TouchDown(at, static_cast<int>(fingerX), 500);
      script::TouchMove(at, static_cast<int>(fingerX) + 100, 500);  // past the wobble
      script::TouchMove(at, static_cast<int>(fingerX) + 100 + CellPixel(x) - pointerX,
                        500 + CellPixel(y) - pointerY);
      script::TouchUp(at + 1);
      pointerX = CellPixel(x);
      pointerY = CellPixel(y);
    };
    // A tap clicks as the finger leaves.
    auto act = [&](int64_t at) {
      if (!touch) {
        script::Click(at + 1, kButtonLeft);
        return;
      }
      script::TouchDown(at, 10, 10);
      script::TouchUp(at + 1);
    };
    if (touch) {
      act(kLeaveHelp);
    } else {
      script::KeyPress(kLeaveHelp, kKeyEnter);
    }
    aim(100, 5, 5);
    act(120);                    // buys
    script::KeyPress(200, 'G');  // green, then red again: the money is red
    script::KeyPress(205, 'R');
    script::KeyPress(210, kKeyUp);  // facing up
    aim(300, 6, 5);
    act(320);
    script::KeyDown(400, kKeyLeftShift);  // upgrade all
    aim(410, 5, 5);
    act(420);
    script::KeyUp(430, kKeyLeftShift);
    script::KeyPress(500, 'E');
    aim(510, 7, 7);
    act(520);  // an extractor
    aim(600, 6, 5);
    script::KeyPress(620, kKeySpace);  // sold
    if (touch) {                       // a harvest across a row
      script::At(700, {script::Tevent::kHarvestByTouch, 1});
      script::TouchDown(700, 50, 50);
      script::TouchMove(710, 50 + 100, 50);
      script::TouchMove(720, 50 + 100 + 8 * kTestScale * 4, 50);
      script::TouchUp(800);
      script::At(801, {script::Tevent::kHarvestByTouch, 0});
    } else {
      script::ButtonDown(700, kButtonRight);
      script::Move(720, CellPixel(6) + 8 * kTestScale * 4, CellPixel(5));
      script::ButtonUp(800, kButtonRight);
    }
    script::KeyPress(900, kKeyEnter);  // the help screen again
    if (touch) {
      act(950);
    } else {
      script::KeyPress(950, kKeyEnter);
    }
    script::Close(1200);
    EXPECT_EQ(Play(), 0) << errors;
    return Saved();
  }
};

TEST_F(TouchSession, SavesTheSameWorldAsTheMouseAndKeys) {
  const Tbytes byMouse = PlayedBy(false);
  const Tbytes byTouch = PlayedBy(true);
  EXPECT_EQ(byMouse.size(), 5418u + 3 * 8) << "the play bought other than three generators";
  EXPECT_EQ(byTouch, byMouse);
}

}  // namespace
