// The desktop's own keys, which the window takes and the game never sees: F11
// and Alt+Enter (either Alt) toggle full screen, F2 takes a screenshot.
#pragma once

// Called for every key press the platform feeds, before the game's state
// sees it: true when the press is the desktop's, noted to be carried out at
// the next RunDesktopKeys and kept from the game. Auto-repeats of a desktop
// key do nothing more.
bool TakeDesktopKey(int code, bool autoRepeat);
// Called for every key release the platform feeds.
void ReleaseDesktopKey(int code);
// The activation moved to or from another program: an Alt held there is not
// held here.
void ForgetDesktopModifiers();

// Carries out what the desktop keys asked for since the last call, and lets
// the window title's notice end when its time is up. Called after every pump
// of the input, so between two queries: the commands read the pointer once a
// step, and a step never mixes two scales.
void RunDesktopKeys();

// Forgets every key and request, as at start-up.
void ResetDesktopKeys();
