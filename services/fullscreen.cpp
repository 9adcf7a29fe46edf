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

bool Enter() {
  const TscreenRect display = WindowDisplayBounds();
  const uint8_t kept = scale;
  const TwindowPoint keptOrigin = canvasOrigin;
  // Presenting and the pointer follow the view from the platform's first
  // full-screen frame on.
  const TcanvasView view = FullScreenView(display.w, display.h);
  scale = view.scale;
  canvasOrigin = view.origin;
  fullScreen = true;
  if (SetFullScreen(true)) {
    windowScale = kept;
    return true;
  }
  scale = kept;
  canvasOrigin = keptOrigin;
  fullScreen = false;
  return false;
}

bool Leave() {
  const uint8_t kept = scale;
  const TwindowPoint keptOrigin = canvasOrigin;
  scale = windowScale;
  canvasOrigin = {0, 0};
  fullScreen = false;
  if (SetFullScreen(false)) return true;
  scale = kept;
  canvasOrigin = keptOrigin;
  fullScreen = true;
  return false;
}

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
