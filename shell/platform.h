// The machine under the services: a window, its events, the clock. One
// implementation talks to SDL (platform_sdl.cpp); the tests script another.
#pragma once

#include <cstdint>
#include <string>

#include "shell/services.h"

// Opens the window with the given client size, centred on the primary display.
// Returns false, after writing why on standard error, when no visible window
// could be had.
bool OpenGameWindow(int width, int height, const char* title);
void CloseGameWindow();
// Gives the open window an icon for the taskbar and the window switcher:
// width x height pixels of 0xAARRGGBB, row by row. The platform keeps a copy.
void SetWindowIcon(const uint32_t* pixels, int width, int height);

// Feeds every pending window-system event into the input state (Feed*).
void PumpPlatform();

// Shows the canvas, scaled to the whole client area without filtering.
void PresentCanvas(const Tpixel* pixels, bool vsync);

int64_t PlatformMillis();
int DesktopWidth();
void SetSystemPointerVisible(bool visible);

// False while the window is minimised or hidden, when frames would not be seen.
bool WindowVisible();
// Sleeps until an event arrives or the timeout passes.
void WaitForPlatformEvent(int timeoutMillis);

// The folder that holds the program's executable, by full path; empty when
// the system cannot tell.
std::string ExecutableDirectory();

// Shows `text` in a small box titled with the game's name, over the game's
// window when it is open, and waits until the player dismisses it: a game
// started from a desktop has no terminal to read standard error in. Does
// nothing where no box can be shown.
void ShowMessageBox(const char* text);
