// Full screen and back: the view of the canvas on the whole display, and the
// window's own scale kept to return to.
#include "services/fullscreen.h"

#include <algorithm>

#include "services/platform.h"
#include "services/settings.h"

namespace {

constexpr int kLargestScale = 255;  // `scale` has 8 bits

bool fullScreen = false;
uint8_t windowScale = 1;  // the scale of the window, to return to

// Puts the view in place and `on` as the state, then asks the platform for
// it; puts back what was there when the platform cannot. Presenting and the
// pointer follow the view from the platform's first frame in the new state.
bool Switch(bool on, TcanvasView view) {
  const TcanvasView kept{scale, canvasOrigin};
  scale = view.scale;
  canvasOrigin = view.origin;
  fullScreen = on;
  if (SetFullScreen(on)) return true;
  scale = kept.scale;
  canvasOrigin = kept.origin;
  fullScreen = !on;
  return false;
}

bool Enter() {
  const TscreenRect display = WindowDisplayBounds();
  const uint8_t kept = scale;
  if (!Switch(true, FullScreenView(display.w, display.h))) return false;
  windowScale = kept;
  return true;
}

bool Leave() { return Switch(false, {windowScale, {0, 0}}); }

}  // namespace

TcanvasView FullScreenView(int width, int height) {
  const int fitting = std::min(std::max(width, 0) / kCanvasWidth, std::max(height, 0) / kCanvasHeight);
  const int block = std::clamp(fitting, 1, kLargestScale);
  // Halves truncated, as the window is centred; a display smaller than the
  // canvas shows it from its corner.
  const int left = std::max((width - kCanvasWidth * block) / 2, 0);
  const int top = std::max((height - kCanvasHeight * block) / 2, 0);
  return {static_cast<uint8_t>(block), {left, top}};
}

bool InFullScreen() { return fullScreen; }

void ToggleFullScreen() {
  if (fullScreen ? Leave() : Enter()) StoreSettings({.fullScreen = fullScreen});
}

void RestoreFullScreen() {
  if (LoadSettings().fullScreen) Enter();
}

void ResetFullScreen() {
  fullScreen = false;
  canvasOrigin = {0, 0};
}
