// The machine under the services: a window, its events, the clock. One
// implementation talks to SDL (platform_sdl.cpp); the tests script another.
#pragma once

#include <cstdint>
#include <string>

#include "services/services.h"

// A rectangle on the desktop, in screen pixels.
struct TscreenRect {
  int x, y, w, h;
  bool operator==(const TscreenRect&) const = default;
};
// The window manager's frame around the client area: title bar and borders.
struct TframeSize {
  int top, left, bottom, right;
};

// The primary display, whole, and the part of it that windows may cover (not
// panels or docks); the usable area is the whole display where it is unknown.
TscreenRect DisplayBounds();
TscreenRect DisplayUsableBounds();

// Opens the window with its client area covering `client`. Returns false,
// after writing why on standard error, when no visible window could be had.
bool OpenGameWindow(TscreenRect client, const char* title);
void CloseGameWindow();
// Gives the open window an icon for the taskbar and the window switcher:
// width x height pixels of 0xAARRGGBB, row by row. The platform keeps a copy.
void SetWindowIcon(const uint32_t* pixels, int width, int height);
// Waits, briefly, for the window manager to frame the opened window; no frame
// (all 0) when there is none.
TframeSize AwaitWindowFrame();
// Resizes and moves the window so that its client area covers `client`.
void PlaceGameWindow(TscreenRect client);

// ---- Full screen and the title ------------------------------------------------

// The display the window is on now, whole; the primary display where the
// system cannot tell.
TscreenRect WindowDisplayBounds();
// Makes the window cover its display, without a frame (on), or puts it back
// as the framed window it was, where it was and at its size (off). Presenting
// follows `scale` and `canvasOrigin`, black around the canvas, the next frame
// shown whole; the pointer is fed where it now lies in the window. False,
// after saying why on standard error, where the window system refuses.
bool SetFullScreen(bool on);
void SetWindowTitle(const char* title);

// Feeds every pending window-system event into the input state (Feed*).
void PumpPlatform();

// Canvas rows first .. first + count - 1; a count of 0 is no row.
struct TrowSpan {
  int first, count;
};

// Shows the canvas, every virtual pixel a sharp block, from `canvasOrigin`
// in the window (black beside it in full screen). Only the rows in
// `changed` differ from the canvas presented last (the platform shows the
// whole of it where the window lost its picture). With no row changed nothing
// is uploaded or shown. With vsync the call returns at the display's next
// refresh, changed or not, as a present that waits for it would.
void PresentCanvas(const Tpixel* pixels, TrowSpan changed, bool vsync);

int64_t PlatformMillis();
void SetSystemPointerVisible(bool visible);

// False while the window is minimised or hidden, when frames would not be seen.
bool WindowVisible();
// Sleeps until an event arrives or the timeout passes.
void WaitForPlatformEvent(int timeoutMillis);
// Nothing on the picture can change before the next input (the help screen):
// a platform that would otherwise wake for every frame sleeps until input
// arrives or `boundMillis` pass. One whose present waits for the display
// returns at once.
void IdleUntilInput(int boundMillis);

// The folder that holds the program's executable, by full path; empty when
// the system cannot tell.
std::string ExecutableDirectory();
// The player's pictures folder, where screenshots go (SysPicturesFolder);
// empty when the system knows none.
std::string PicturesDirectory();

// Shows `text` in a small box titled with the game's name, over the game's
// window when it is open, and waits until the player dismisses it: a game
// started from a desktop has no terminal to read standard error in. Does
// nothing where no box can be shown.
void ShowMessageBox(const char* text);
