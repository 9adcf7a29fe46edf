// The field as a touchpad: fingers become the pointer's moves and the buttons.
#include "services/touch.h"

#include <algorithm>
#include <cstdlib>

#include "services/services.h"
#include "services/view.h"

namespace {

// Held longer than this without wandering, a finger is resting, not tapping.
constexpr int64_t kLongestTapMillis = 400;
constexpr int kDefaultSlop = 24;

struct Tfinger {
  bool down = false;
  bool wandered = false;  // beyond the slop: the pointer follows it
  int lastX = 0, lastY = 0;
  int startX = 0, startY = 0;
  int64_t downAt = 0;
};

Tfinger finger;
bool harvesting = false;
int slop = kDefaultSlop;

// Moves the pointer by the finger's movement, kept on the canvas: a finger
// that runs off the field's edge leaves the pointer at the edge.
void MovePointerBy(int dx, int dy) {
  const TcanvasView& view = CanvasView();
  const TwindowPoint at = FedPointer();
  const int x = std::clamp(at.x + dx, 0, kCanvasWidth * view.scale - 1);
  const int y = std::clamp(at.y + dy, 0, kCanvasHeight * view.scale - 1);
  FeedPointer(view.origin.x + x, view.origin.y + y);
}

// The buttons a finger presses are pressed where the game's pointer is, on
// the canvas, wherever a mouse was seen last (the page makes mouse events of
// its own for a tap on a touch control, beside the canvas).
void PointAtPointer() {
  const TcanvasView& view = CanvasView();
  const TwindowPoint at = FedPointer();
  FeedPointer(view.origin.x + at.x, view.origin.y + at.y);
}

}  // namespace

void FeedTouchDown(int x, int y, int64_t millis) {
  if (finger.down) return;
  finger = {true, false, x, y, x, y, millis};
  if (!harvesting) return;
  PointAtPointer();
  FeedButtonDown(kButtonRight);
}

void FeedTouchMove(int x, int y) {
  if (!finger.down) return;
  if (!finger.wandered) {
    if (std::abs(x - finger.startX) <= slop && std::abs(y - finger.startY) <= slop) return;
    // The pointer follows from here on, without a jump: the slop is not made up.
    finger.wandered = true;
  } else {
    MovePointerBy(x - finger.lastX, y - finger.lastY);
  }
  finger.lastX = x;
  finger.lastY = y;
}

void FeedTouchUp(int64_t millis) {
  if (!finger.down) return;
  const bool tap = !finger.wandered && millis - finger.downAt <= kLongestTapMillis;
  finger.down = false;
  if (harvesting) {
    FeedButtonUp(kButtonRight);
  } else if (tap) {
    PointAtPointer();
    FeedButtonDown(kButtonLeft);
    FeedButtonUp(kButtonLeft);
  }
  if (tap) FeedTap();
}

void FeedTouchCancel() {
  if (finger.down && harvesting) FeedButtonUp(kButtonRight);
  finger.down = false;
}

void SetTouchHarvest(bool on) {
  if (harvesting && !on && finger.down) FeedButtonUp(kButtonRight);
  if (!harvesting && on && finger.down) {
    PointAtPointer();
    FeedButtonDown(kButtonRight);
  }
  harvesting = on;
}

bool TouchHarvest() { return harvesting; }

void SetTapSlop(int surfacePixels) { slop = std::max(surfacePixels, 0); }

void ResetTouch() {
  finger = {};
  harvesting = false;
  slop = kDefaultSlop;
}
