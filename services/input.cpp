// The input state machine: per key and button a held flag and a hit counter,
// the pointer and the close request. The platform feeds it; the game queries it.
#include <algorithm>
#include <climits>

#include "services/desktop_keys.h"
#include "services/platform.h"
#include "services/services.h"
#include "services/touch.h"
#include "services/view.h"

namespace {

struct Tswitch {
  bool held = false;
  int hits = 0;
};

Tswitch keys[kKeyCodeCount];
Tswitch buttons[kButtonCount];
// Where the game reads the pointer, in pixels from the canvas's corner...
int pointerX = 0;
int pointerY = 0;
// ...and where the platform last saw it, in the surface's pixels.
int seenX = 0;
int seenY = 0;
int taps = 0;
bool closeRequested = false;
bool displayLost = false;
int64_t lastPumpMillis = INT64_MIN;

// Every query sees all input that arrived before it. Pumping is done at most
// once per millisecond: a burst of catch-up steps then costs almost nothing,
// and nothing can arrive faster than the clock can tell apart anyway.
void Pump() {
  const int64_t now = PlatformMillis();
  if (now == lastPumpMillis) return;
  lastPumpMillis = now;
  PumpPlatform();
  RunDesktopKeys();
}

Tswitch* KeySwitch(int code) { return code >= 0 && code < kKeyCodeCount ? &keys[code] : nullptr; }

Tswitch* ButtonSwitch(int button) {
  return button >= 1 && button < kButtonCount ? &buttons[button] : nullptr;
}

void Press(Tswitch* s) {
  if (s == nullptr || s->held) return;  // only a press from up counts
  s->held = true;
  if (s->hits < INT_MAX) ++s->hits;
}

void Release(Tswitch* s) {
  if (s != nullptr) s->held = false;
}

bool AnyButtonHeld() {
  return std::any_of(std::begin(buttons), std::end(buttons), [](const Tswitch& b) { return b.held; });
}

// In full screen and on the page the surface is larger than the canvas, and
// the black around it is to the game what the desktop around its window is:
// the pointer there keeps its last place on the canvas, and a press there is
// not the game's, unless a button held down on the canvas drags it there.
bool BesideCanvas(int x, int y) {
  const TcanvasView& view = CanvasView();
  return view.surrounded && !OnCanvas(view, x, y) && !AnyButtonHeld();
}

int TakeHits(Tswitch* s) {
  if (s == nullptr) return 0;
  const int hits = s->hits;
  s->hits = 0;
  return hits;
}

}  // namespace

int KeyHits(int code) {
  Pump();
  return TakeHits(KeySwitch(code));
}

bool KeyHeld(int code) {
  Pump();
  const Tswitch* s = KeySwitch(code);
  return s != nullptr && s->held;
}

int ButtonHits(int button) {
  Pump();
  return TakeHits(ButtonSwitch(button));
}

bool ButtonHeld(int button) {
  Pump();
  const Tswitch* s = ButtonSwitch(button);
  return s != nullptr && s->held;
}

int PointerX() {
  Pump();
  return pointerX;
}

int PointerY() {
  Pump();
  return pointerY;
}

int VirtualMouseX() { return PointerX() / CanvasView().scale; }
int VirtualMouseY() { return PointerY() / CanvasView().scale; }

TvirtualPoint VirtualMouse() {
  Pump();
  const int s = CanvasView().scale;
  return {pointerX / s, pointerY / s};
}

int TapHits() {
  Pump();
  const int hits = taps;
  taps = 0;
  return hits;
}

bool TakeCloseRequest() {
  Pump();
  const bool requested = closeRequested;
  closeRequested = false;
  return requested;
}

bool InputPending(std::span<const int> hitKeys, std::span<const int> hitButtons,
                  std::span<const int> heldButtons) {
  Pump();
  if (closeRequested) return true;
  for (const int code : hitKeys) {
    const Tswitch* s = KeySwitch(code);
    if (s != nullptr && s->hits > 0) return true;
  }
  for (const int button : hitButtons) {
    const Tswitch* s = ButtonSwitch(button);
    if (s != nullptr && s->hits > 0) return true;
  }
  for (const int button : heldButtons) {
    const Tswitch* s = ButtonSwitch(button);
    if (s != nullptr && s->held) return true;
  }
  return false;
}

void DiscardKeys() { std::fill(std::begin(keys), std::end(keys), Tswitch{}); }

void DiscardButtons() {
  std::fill(std::begin(buttons), std::end(buttons), Tswitch{});
  taps = 0;
}

void ShowSystemPointer() { SetSystemPointerVisible(true); }
void HideSystemPointer() { SetSystemPointerVisible(false); }

void FeedKeyDown(int code, bool autoRepeat) {
  if (TakeDesktopKey(code, autoRepeat)) return;
  // An auto-repeat is never a press; after a discard it must not make a
  // still-held key read as held either.
  if (!autoRepeat) Press(KeySwitch(code));
}

void FeedKeyUp(int code) {
  ReleaseDesktopKey(code);
  Release(KeySwitch(code));
}

void FeedButtonDown(int button) {
  if (!BesideCanvas(seenX, seenY)) Press(ButtonSwitch(button));
}

void FeedButtonUp(int button) { Release(ButtonSwitch(button)); }

void FeedPointer(int x, int y) {
  seenX = x;
  seenY = y;
  if (BesideCanvas(x, y)) return;
  const TwindowPoint p = FromCanvasCorner(CanvasView(), x, y);
  pointerX = p.x;
  pointerY = p.y;
}

void FeedTap() {
  if (taps < INT_MAX) ++taps;
}

TwindowPoint FedPointer() { return {pointerX, pointerY}; }

bool PointerSeenOverCanvas() {
  const TcanvasView& view = CanvasView();
  return !view.surrounded || OnCanvas(view, seenX, seenY);
}

void FeedCloseRequest() { closeRequested = true; }

void FeedActivationChange() {
  DiscardKeys();
  DiscardButtons();
  ForgetDesktopModifiers();
}

void FeedDisplayLost() { displayLost = true; }
bool DisplayLost() { return displayLost; }

void ResetInput() {
  DiscardKeys();
  DiscardButtons();
  pointerX = 0;
  pointerY = 0;
  seenX = 0;
  seenY = 0;
  closeRequested = false;
  displayLost = false;
  lastPumpMillis = INT64_MIN;
  ResetDesktopKeys();
  ResetTouch();
}
