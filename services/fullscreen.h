// Full screen and back: the canvas at the largest whole scale that the
// window's display holds, centred, black around it; the window put back where
// and how it was; the choice kept for the next start in the settings.
#pragma once

bool InFullScreen();
// Goes full screen on the window's display, or back to the window, and keeps
// the choice for the next start. The window system may refuse: the game then
// stays as it was, and nothing is kept.
void ToggleFullScreen();
// At start-up, once the window is open and placed: full screen when the game
// was left in it.
void RestoreFullScreen();

// Back to the window's view, as at start-up (for tests).
void ResetFullScreen();
