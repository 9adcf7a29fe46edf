// The field under a finger, as a laptop's touchpad: a finger moving anywhere
// on it moves the game's pointer by the finger's own movement, so that a cell
// smaller than a fingertip can be aimed at, seen by the game's own highlight
// before anything happens. A tap acts at the pointer (the left button); while
// harvesting, a finger held down holds the right button and harvests along
// the pointer's path. The platform feeds the first finger on the field, in the
// surface's pixels; the gestures become the same button and pointer events the
// mouse feeds.
#pragma once

#include <cstdint>

// A finger touched the field, moved on it, or left it, at `millis` on the
// platform's clock. A finger the system takes away (a call, its own gesture)
// leaves as `FeedTouchCancel`: nothing is done but letting go.
void FeedTouchDown(int x, int y, int64_t millis);
void FeedTouchMove(int x, int y);
void FeedTouchUp(int64_t millis);
void FeedTouchCancel();

// Harvesting on (a held finger holds the right button) or off (a tap is a
// left click). Turning it off lets go of a harvest in progress.
void SetTouchHarvest(bool on);
bool TouchHarvest();

// How far a finger may wander, in the surface's pixels, and still tap; the
// pointer does not follow it before it goes farther. Set by the platform for
// the size of its pixels.
void SetTapSlop(int surfacePixels);

// Forgets every finger and mode, as at start-up.
void ResetTouch();
