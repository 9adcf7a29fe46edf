// The window's scale and place on the display.
#include "shell/placement.h"

#include <algorithm>

#include "services/services.h"
#include "services/view.h"

namespace {

// A display that reports no usable area (or a nonsense one) is usable whole.
TscreenRect UsableOr(TscreenRect usable, TscreenRect display) {
  return usable.w > 0 && usable.h > 0 ? usable : display;
}

// A frame side the window manager reports as negative takes no room.
TframeSize Sane(TframeSize frame) {
  return {std::max(frame.top, 0), std::max(frame.left, 0), std::max(frame.bottom, 0),
          std::max(frame.right, 0)};
}

// The place along one axis: `start` where it fits between `low` and `high`,
// else the nearest bound, `low` winning when the two cross.
int64_t Within(int64_t start, int64_t low, int64_t high) { return std::max(std::min(start, high), low); }

int64_t WholeScalesIn(int64_t room, int64_t canvasSide) { return room > 0 ? room / canvasSide : 0; }

}  // namespace

uint8_t ChooseScale(int desktopWidth) {
  // A display narrower than one canvas (or one whose factor wraps to 0 in
  // 8 bits) still gets a window, at scale 1.
  const auto reduced = static_cast<uint8_t>(desktopWidth > 0 ? desktopWidth / kScaleDivisor : 0);
  return reduced == 0 ? 1 : reduced;
}

uint8_t FittingScale(TscreenRect display, TscreenRect usable, TframeSize frame) {
  const TscreenRect area = UsableOr(usable, display);
  const TframeSize f = Sane(frame);
  const int64_t across = WholeScalesIn(int64_t{area.w} - f.left - f.right, kCanvasWidth);
  const int64_t down = WholeScalesIn(int64_t{area.h} - f.top - f.bottom, kCanvasHeight);
  const int64_t fitting = std::min<int64_t>({ChooseScale(display.w), across, down});
  return static_cast<uint8_t>(std::max<int64_t>(fitting, 1));
}

TscreenRect PlaceClient(TscreenRect display, TscreenRect usable, int width, int height, TframeSize frame) {
  const TscreenRect area = UsableOr(usable, display);
  const TframeSize f = Sane(frame);
  const int64_t x = Within(int64_t{display.x} + display.w / 2 - width / 2, int64_t{area.x} + f.left,
                           int64_t{area.x} + area.w - f.right - width);
  const int64_t y = Within(int64_t{display.y} + display.h / 2 - height / 2, int64_t{area.y} + f.top,
                           int64_t{area.y} + area.h - f.bottom - height);
  return {static_cast<int>(x), static_cast<int>(y), width, height};
}

bool OpenFittingWindow(const char* title) {
  const TscreenRect display = DisplayBounds();
  const TscreenRect usable = DisplayUsableBounds();
  const auto fitFor = [&](TframeSize frame) {
    const uint8_t scale = FittingScale(display, usable, frame);
    SetCanvasView({scale, {0, 0}, false});
    return PlaceClient(display, usable, kCanvasWidth * scale, kCanvasHeight * scale, frame);
  };
  // No frame is known before the window manager has framed the window.
  if (!OpenGameWindow(fitFor(TframeSize{}), title)) return false;
  PlaceGameWindow(fitFor(AwaitWindowFrame()));
  return true;
}
