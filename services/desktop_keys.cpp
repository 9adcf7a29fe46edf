// The desktop's own keys: recognised as they are fed, carried out after the pump.
#include "services/desktop_keys.h"

#include "services/fullscreen.h"
#include "services/screenshot.h"
#include "services/services.h"

namespace {

bool leftAltHeld = false;
bool rightAltHeld = false;
bool fullScreenAsked = false;
bool screenshotAsked = false;

bool* AltSwitch(int code) {
  if (code == kKeyLeftAlt) return &leftAltHeld;
  if (code == kKeyRightAlt) return &rightAltHeld;
  return nullptr;
}

}  // namespace

bool TakeDesktopKey(int code, bool autoRepeat) {
  // Alt is held as it physically is, so that Alt+Enter is known at once; the
  // game has no use for it.
  if (bool* alt = AltSwitch(code)) {
    *alt = true;
    return true;
  }
  const bool toggle = code == kKeyF11 || (code == kKeyEnter && (leftAltHeld || rightAltHeld));
  if (!toggle && code != kKeyF2) return false;
  if (autoRepeat) return true;
  if (toggle) fullScreenAsked = true;
  if (code == kKeyF2) screenshotAsked = true;
  return true;
}

void ReleaseDesktopKey(int code) {
  if (bool* alt = AltSwitch(code)) *alt = false;
}

void ForgetDesktopModifiers() {
  leftAltHeld = false;
  rightAltHeld = false;
}

void RunDesktopKeys() {
  if (fullScreenAsked) {
    fullScreenAsked = false;
    ToggleFullScreen();
  }
  if (screenshotAsked) {
    screenshotAsked = false;
    TakeScreenshot();
  }
  EndTitleNoticeWhenDue();
}

void ResetDesktopKeys() {
  ForgetDesktopModifiers();
  fullScreenAsked = false;
  screenshotAsked = false;
}
