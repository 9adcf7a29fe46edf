// Where the canvas is shown on the surface that holds it (a window, a full
// screen, the page's canvas): one value with one owner, and the one mapping
// from the surface's pixels to the canvas's.
#pragma once

#include <cstdint>

#include "services/services.h"

// Every virtual pixel is a `scale` by `scale` block of the surface's pixels,
// the canvas's corner at `origin`. A surrounded canvas has black around it on a
// larger surface (full screen, the page), where the pointer is not the game's;
// a window's canvas fills it.
struct TcanvasView {
  uint8_t scale = 1;
  TwindowPoint origin{0, 0};
  bool surrounded = false;
  bool operator==(const TcanvasView&) const = default;
};

// The view in force. Whoever sizes the surface sets it whole: the window's
// placement, full screen, the page.
const TcanvasView& CanvasView();
void SetCanvasView(TcanvasView view);

// The view of the canvas on a surface of that size with black around it: the
// largest whole scale at which it fits (at least 1, at most 255), centred
// (from the corner where even scale 1 does not fit).
TcanvasView FittingView(int width, int height);

// A point of the surface, in the surface's pixels from the canvas's corner.
TwindowPoint FromCanvasCorner(const TcanvasView& view, int x, int y);
// Whether a point of the surface lies on the canvas.
bool OnCanvas(const TcanvasView& view, int x, int y);
