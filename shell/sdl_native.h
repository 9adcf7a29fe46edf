// What one window system adds to the SDL platform of its own: one file per
// system (sdl_x11.cpp, sdl_windows.cpp) implements this.
#pragma once

#include <SDL.h>

// Called once the game's window is shown: watches what SDL does not report
// for the game (a lost X display; a logout told to the window on Windows).
void WatchNativeWindow(SDL_Window* window);
