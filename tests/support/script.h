// The scripted platform the tests run the game on: a fake millisecond clock, a
// timeline of input events, and every presented frame kept for inspection.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "services/platform.h"
#include "services/services.h"

namespace script {

struct Tevent {
  enum Kind {
    kKeyDown,
    kKeyRepeat,
    kKeyUp,
    kButtonDown,
    kButtonUp,
    kMove,
    kClose,
    kActivation,
    kDisplayLost,
    kTouchDown,  // a finger on the field at (a, b)
    kTouchMove,
    kTouchUp,
    kHarvestByTouch  // harvesting by touch on (a: 1) or off
  };
  Kind kind;
  int a = 0;  // key code, button, or x
  int b = 0;  // y
};

using Tframe = std::vector<Tpixel>;

// Puts the platform, the input state, the canvas colour and the world back to
// start-up: clock 0, no events, no frames, 16 ms per frame, a 1920x1080 display.
void Reset();

// Schedules an event; it is delivered by the first pump at or after `millis`.
void At(int64_t millis, Tevent event);
// Conveniences for the common events.
void KeyDown(int64_t millis, int code);
void KeyUp(int64_t millis, int code);
void KeyPress(int64_t millis, int code);  // down, then up 1 ms later
void ButtonDown(int64_t millis, int button);
void ButtonUp(int64_t millis, int button);
void Click(int64_t millis, int button);  // down, then up 1 ms later
void Move(int64_t millis, int x, int y);
// A finger touches the field at (x, y), moves there, or leaves it.
void TouchDown(int64_t millis, int x, int y);
void TouchMove(int64_t millis, int x, int y);
void TouchUp(int64_t millis);
void Close(int64_t millis);
// The connection to the display breaks: the platform notes it at the next pump.
void LoseDisplay(int64_t millis);

int64_t Now();
void SetNow(int64_t millis);
void Advance(int64_t millis);
// How far the clock moves at every presented frame (the vsync interval).
void SetFrameMillis(int64_t millis);
// How far the clock moves at every read of it (0 by default).
void SetMillisPerClockRead(int64_t millis);
// The machine is suspended at `millis` for `duration`: the first clock read at
// or after `millis` finds the clock that much further on, as after waking.
void SuspendAt(int64_t millis, int64_t duration);
// The primary display and its usable area (1920x1080, usable whole, by
// default), and the frame a window manager puts around the window (none).
void SetDisplay(TscreenRect bounds, TscreenRect usable);
void SetWindowFrame(TframeSize frame);
// Where the window's client area was asked to be: opened, then each placing.
const std::vector<TscreenRect>& WindowPlacements();
// The display the window is on, for full screen; the primary display unless set.
void SetWindowDisplay(TscreenRect bounds);
// Each change to or from full screen the game asked for, in order (true: to
// full screen), and whether the window system is to refuse the next ones.
const std::vector<bool>& FullScreenChanges();
void RefuseFullScreen(bool refuse);
// The window's titles as the game set them, each with the clock time it was set.
struct Ttitle {
  int64_t millis;
  std::string text;
  bool operator==(const Ttitle&) const = default;
};
const std::vector<Ttitle>& WindowTitles();
// Makes the next OpenGameWindow fail, as on a machine with no display.
void FailWindowOpen(bool fail);
// The folder the game finds its executable in; by default the working directory.
void SetExecutableDirectory(const std::string& folder);
// The player's pictures folder; by default "Pictures" in the working directory.
void SetPicturesDirectory(const std::string& folder);
// How many times the game opened its window.
int WindowOpens();
// The texts of the message boxes shown, in order.
const std::vector<std::string>& MessageBoxes();

// Called after every presented frame with its index (0 for the first). The
// game is stopped with a test failure after `limit` frames, so a scenario
// that never quits cannot hang the suite.
void OnPresent(std::function<void(int frameIndex)> callback);
void SetFrameLimit(int limit);

int FramesPresented();
// The last presented frame and, when kept, every one (KeepFrames(true)).
// Every frame drawn is presented here, changed or not, and takes the frame time.
const Tframe& LastFrame();
void KeepFrames(bool keep);
const std::vector<Tframe>& Frames();
// The rows each presented frame was handed on as changing.
const std::vector<TrowSpan>& ChangedRows();

// The icon the game gave its window; empty (0 by 0) until it gives one.
struct Ticon {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, row by row
};
const Ticon& WindowIcon();

bool PointerVisible();
int PumpCount();
// Called at every pump after the events due have been delivered, e.g. to move
// the pointer between any two queries that pump.
void OnPump(std::function<void()> callback);

// From `millis` on the window is minimised (false) or shown again (true).
// While hidden the game sleeps instead of presenting; the game is stopped
// with a test failure after as many sleeps as the frame limit.
void SetWindowVisible(int64_t millis, bool visible);
int WaitCount();

}  // namespace script
