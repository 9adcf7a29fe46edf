// The view of the canvas on its surface, and the mapping onto it.
#include "services/view.h"

#include <algorithm>

namespace {

constexpr int kLargestScale = 255;  // the scale has 8 bits

TcanvasView view;

}  // namespace

const TcanvasView& CanvasView() { return view; }

void SetCanvasView(TcanvasView next) {
  next.scale = std::max<uint8_t>(next.scale, 1);
  view = next;
}

TcanvasView FittingView(int width, int height) {
  const int fitting = std::min(std::max(width, 0) / kCanvasWidth, std::max(height, 0) / kCanvasHeight);
  const int block = std::clamp(fitting, 1, kLargestScale);
  // Halves truncated, as a window is centred; a surface smaller than the
  // canvas shows it from its corner.
  const int left = std::max((width - kCanvasWidth * block) / 2, 0);
  const int top = std::max((height - kCanvasHeight * block) / 2, 0);
  return {static_cast<uint8_t>(block), {left, top}, true};
}

TwindowPoint FromCanvasCorner(const TcanvasView& v, int x, int y) { return {x - v.origin.x, y - v.origin.y}; }

bool OnCanvas(const TcanvasView& v, int x, int y) {
  const TwindowPoint p = FromCanvasCorner(v, x, y);
  return p.x >= 0 && p.y >= 0 && p.x < kCanvasWidth * v.scale && p.y < kCanvasHeight * v.scale;
}
