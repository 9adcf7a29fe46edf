// The window's scale and place on the display: the largest whole scale whose
// window, frame included, fits the usable area, centred on the display.
#pragma once

#include <cstdint>

#include "services/platform.h"

constexpr int kScaleDivisor = 481;  // a display exactly 480k wide gets scale k - 1

// The width rule: the display's width divided by 481, reduced to 8 bits; never 0.
uint8_t ChooseScale(int desktopWidth);
// The largest scale, at most the width rule's, at which the client area and
// the frame around it fit inside the usable area; never below 1.
uint8_t FittingScale(TscreenRect display, TscreenRect usable, TframeSize frame);
// Where a client area of the given size goes: centred on the whole display,
// and moved inside the usable area where the frame would otherwise leave it
// (the top-left corner, with the title bar, kept in when not everything fits).
TscreenRect PlaceClient(TscreenRect display, TscreenRect usable, int width, int height, TframeSize frame);

// Opens the window at the scale that fits and sets the view, final before the
// first frame: chosen without a frame first, then again once the window
// manager has framed the window, which is then resized and placed anew.
bool OpenFittingWindow(const char* title);
