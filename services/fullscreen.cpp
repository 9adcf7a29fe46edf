// Full screen and back: the view of the canvas on the whole display, and the
// window's own scale kept to return to.
#include "services/fullscreen.h"

#include "services/platform.h"
#include "services/settings.h"
#include "services/view.h"

namespace {

bool fullScreen = false;
uint8_t windowScale = 1;  // the scale of the window, to return to

// Puts the view in place and `on` as the state, then asks the platform for
// it; puts back what was there when the platform cannot. Presenting and the
// pointer follow the view from the platform's first frame in the new state.
bool Switch(bool on, TcanvasView view) {
  const TcanvasView kept = CanvasView();
  SetCanvasView(view);
  fullScreen = on;
  if (SetFullScreen(on)) return true;
  SetCanvasView(kept);
  fullScreen = !on;
  return false;
}

bool Enter() {
  const TscreenRect display = WindowDisplayBounds();
  const uint8_t kept = CanvasView().scale;
  if (!Switch(true, FittingView(display.w, display.h))) return false;
  windowScale = kept;
  return true;
}

bool Leave() { return Switch(false, {windowScale, {0, 0}, false}); }

}  // namespace

bool InFullScreen() { return fullScreen; }

void ToggleFullScreen() {
  if (fullScreen ? Leave() : Enter()) StoreSettings({.fullScreen = fullScreen});
}

void RestoreFullScreen() {
  if (LoadSettings().fullScreen) Enter();
}

void ResetFullScreen() {
  fullScreen = false;
  SetCanvasView({CanvasView().scale, {0, 0}, false});
}
