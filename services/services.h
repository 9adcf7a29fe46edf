// The services the game runs on: the 480x270 canvas, polled input, the clock,
// random numbers and standard output. File streams are in services/streams.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

// The game's name: its window's title, and the title of its message boxes.
constexpr const char* kGameTitle = "PIGMENTBURGH";

// ---- Canvas -----------------------------------------------------------------

constexpr int kCanvasWidth = 480;
constexpr int kCanvasHeight = 270;

// One pixel of the canvas, 0xAARRGGBB with alpha always 0xFF.
using Tpixel = uint32_t;

constexpr Tpixel PackPixel(uint8_t r, uint8_t g, uint8_t b) {
  return 0xFF000000u | (uint32_t{r} << 16) | (uint32_t{g} << 8) | uint32_t{b};
}

void ClearCanvas();
void SetDrawColor(uint8_t r, uint8_t g, uint8_t b);
void FillRect(int x, int y, int w, int h);
void DrawFrame(int frame, int x, int y);
void DrawLabel(std::string_view text, int x, int y);
int LabelWidth(std::string_view text);
void PresentFrame(uint8_t sync);

// The finished pixels, row by row, kCanvasWidth per row.
const Tpixel* CanvasPixels();
// The frame on screen: the canvas as last presented, row by row.
const Tpixel* PresentedPixels();
Tpixel CanvasPixel(int x, int y);
// Puts the drawing colour back to its start-up white and forgets the frame
// presented last, so that the next one is presented whole (a new window).
void ResetCanvas();

// ---- Input ------------------------------------------------------------------

// A point of the surface the canvas is shown on (a window, a full screen, the
// page), in its pixels. Where the canvas lies on it is services/view.h.
struct TwindowPoint {
  int x;
  int y;
  bool operator==(const TwindowPoint&) const = default;
};

// Key codes the game binds.
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
constexpr int kKeySpace = 32;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;
constexpr int kKeyLeftShift = 160;
constexpr int kKeyRightShift = 161;
// Keys the window takes for the desktop's habits and the game never sees:
// F11 and Alt+Enter (either Alt) toggle full screen, F2 takes a screenshot.
constexpr int kKeyF2 = 113;
constexpr int kKeyF11 = 122;
constexpr int kKeyLeftAlt = 164;
constexpr int kKeyRightAlt = 165;
constexpr int kKeyCodeCount = 256;

constexpr int kButtonLeft = 1;
constexpr int kButtonRight = 2;
constexpr int kButtonMiddle = 3;
constexpr int kButtonCount = 4;  // buttons are numbered from 1

int KeyHits(int code);
bool KeyHeld(int code);
int ButtonHits(int button);
bool ButtonHeld(int button);
int PointerX();
int PointerY();
// Taps on a touch screen since the last call (FeedTap).
int TapHits();
bool TakeCloseRequest();
void DiscardKeys();
void DiscardButtons();
void ShowSystemPointer();
void HideSystemPointer();

// Whether input is waiting that a step's commands could act on: an unread hit
// of one of `hitKeys` or `hitButtons`, one of `heldButtons` down, or a close
// request. Pumps first, like every query, and consumes nothing. Codes outside
// the known range are never pending.
bool InputPending(std::span<const int> hitKeys, std::span<const int> hitButtons,
                  std::span<const int> heldButtons);

// What the platform reports, fed into the input state by PumpPlatform. The
// pointer is fed in the surface's pixels; the game reads it from the canvas's
// corner, through the view (services/view.h).
void FeedKeyDown(int code, bool autoRepeat);
void FeedKeyUp(int code);
void FeedButtonDown(int button);
void FeedButtonUp(int button);
void FeedPointer(int x, int y);
// A tap on a touch screen: besides the click it may be, it leaves the help
// screen, as a tap on the list of controls does.
void FeedTap();
void FeedCloseRequest();
void FeedActivationChange();
// The connection to the display broke (a logout, a display server that
// stopped, a remote session dropped): there is no window any more.
void FeedDisplayLost();
// Whether the display has been lost since start-up.
bool DisplayLost();

// Where the pointer was last fed, from the canvas's corner in the surface's
// pixels, without pumping: for what feeds the pointer relative to itself.
TwindowPoint FedPointer();

// Whether the pointer, where the platform last saw it, is over the canvas
// (always, in a window, which the canvas fills).
bool PointerSeenOverCanvas();

// Forgets all input, as at start-up.
void ResetInput();

// ---- System -----------------------------------------------------------------

int64_t ClockMillis();
// Milliseconds on the clock since `since`. A clock seen going backwards moves
// `since` back with it: no time has passed, and none that passes later is lost.
int64_t MillisSince(int64_t& since);
void SeedRandom(uint32_t seed);
int RandomBetween(int low, int high);
void WriteStdoutLine(std::string_view text);
// Writes "PIGMENTBURGH: ", the text and a line end on standard error in one
// piece, so that no other output splits the line.
void WriteStderrLine(std::string_view text);
// Makes the process safe to run as a game: a vanished reader of standard
// output or error no longer ends it, and closed standard streams are opened on
// /dev/null. Called once at start-up, before any file is opened.
void PrepareProcess();

// The pointer in virtual pixels, truncated towards zero.
int VirtualMouseX();
int VirtualMouseY();
struct TvirtualPoint {
  int x;
  int y;
};
// Both coordinates from one pump: the pointer may move between two queries,
// and a column from one reading with the row from the next is a place the
// pointer never was.
TvirtualPoint VirtualMouse();
