// The scripted platform: implements services/platform.h on a fake clock and a
// timeline of events, and keeps the frames the game presents.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>

#include "game/world.h"
#include "screens/draw.h"
#include "services/fullscreen.h"
#include "services/platform.h"
#include "services/savefile.h"
#include "services/screenshot.h"
#include "services/session_end.h"
#include "services/touch.h"
#include "services/view.h"
#include "system/system.h"
#include "tests/support/script.h"

namespace script {
namespace {

// Holds all of the scripted platform's state in one value, so Reset can put everything back with
// one assignment.
struct Tstate {
  int64_t now = 0;
  int64_t frameMillis = 16;
  // This is added to the clock after every PlatformMillis read.
  int64_t millisPerRead = 0;
  TscreenRect display{0, 0, 1920, 1080};
  TscreenRect usable{0, 0, 1920, 1080};
  TframeSize frame{0, 0, 0, 0};
  std::vector<TscreenRect> placements;
  // With no value, the window's display is the primary display.
  std::optional<TscreenRect> windowDisplay;
  std::vector<bool> fullScreenChanges;
  bool refuseFullScreen = false;
  std::vector<Ttitle> titles;
  bool failWindowOpen = false;
  int windowOpens = 0;
  std::string executableDirectory;               // empty: the working directory
  std::optional<std::string> picturesDirectory;  // none: Pictures in the working directory
  std::vector<std::string> messageBoxes;
  bool pointerVisible = true;
  bool keepFrames = false;
  int framesPresented = 0;
  // Large enough that tests which set no limit do not reach it in the usual case.
  int frameLimit = 1000000;
  int pumps = 0;
  int waits = 0;
  // Each key is a time from which the window is shown (true) or hidden. Before the first key the
  // window is shown.
  std::map<int64_t, bool> visibility;           // from each time on
  std::multimap<int64_t, int64_t> suspensions;  // when the machine sleeps, and how long
  // A multimap keeps events with the same time in the order they were scheduled, so a down and an
  // up at one millisecond arrive in that order.
  std::multimap<int64_t, Tevent> timeline;
  std::function<void(int)> onPresent;
  std::function<void()> onPump;
  Tframe lastFrame;
  std::vector<Tframe> frames;
  Ticon icon;
  std::vector<TrowSpan> changedRows;
};

Tstate state;

// `millis` is the time the event was scheduled for, not the clock's current time. Touch down and
// up are given that time.
void Deliver(const Tevent& e, int64_t millis) {
  switch (e.kind) {
    case Tevent::kKeyDown: FeedKeyDown(e.a, false); break;
    case Tevent::kKeyRepeat: FeedKeyDown(e.a, true); break;
    case Tevent::kKeyUp: FeedKeyUp(e.a); break;
    case Tevent::kButtonDown: FeedButtonDown(e.a); break;
    case Tevent::kButtonUp: FeedButtonUp(e.a); break;
    case Tevent::kMove: FeedPointer(e.a, e.b); break;
    case Tevent::kClose: FeedCloseRequest(); break;
    case Tevent::kActivation: FeedActivationChange(); break;
    case Tevent::kDisplayLost: FeedDisplayLost(); break;
    case Tevent::kTouchDown: FeedTouchDown(e.a, e.b, millis); break;
    case Tevent::kTouchMove: FeedTouchMove(e.a, e.b); break;
    case Tevent::kTouchUp: FeedTouchUp(millis); break;
    // Any nonzero `a` turns harvesting by touch on.
    case Tevent::kHarvestByTouch: SetTouchHarvest(e.a != 0); break;
  }
}

// Past the frame limit the game is walked out: the help screen is left with
// Enter and play with a close request.
void StopRunawayGame() {
  // Enter is released before it is pressed, so that the press starts from a released key.
  FeedKeyUp(kKeyEnter);
  FeedKeyDown(kKeyEnter, false);
  FeedCloseRequest();
  quitRequested = 1;
}

}  // namespace

void Reset() {
  // Clears both the script's own state and the game's input, canvas, world and service state, then
  // sets a canvas view of scale 3 at offset (0, 0).
  state = Tstate{};
  ResetInput();
  ResetCanvas();
  ResetWorld();
  ResetFPS();
  ResetSaveFile();
  ResetFullScreen();
  ResetScreenshots();
  SysForgetEndNotices();
  ForgetSessionEnd();
  SetCanvasView({3, {0, 0}});
}

void At(int64_t millis, Tevent event) { state.timeline.emplace(millis, event); }
void KeyDown(int64_t millis, int code) { At(millis, {Tevent::kKeyDown, code}); }
void KeyUp(int64_t millis, int code) { At(millis, {Tevent::kKeyUp, code}); }
// When no pump comes between the two times, both events arrive in the same pump, down first.
void KeyPress(int64_t millis, int code) {
  KeyDown(millis, code);
  KeyUp(millis + 1, code);
}
void ButtonDown(int64_t millis, int button) { At(millis, {Tevent::kButtonDown, button}); }
void ButtonUp(int64_t millis, int button) { At(millis, {Tevent::kButtonUp, button}); }
void Click(int64_t millis, int button) {
  ButtonDown(millis, button);
  ButtonUp(millis + 1, button);
}
void Move(int64_t millis, int x, int y) { At(millis, {Tevent::kMove, x, y}); }
void TouchDown(int64_t millis, int x, int y) { At(millis, {Tevent::kTouchDown, x, y}); }
void TouchMove(int64_t millis, int x, int y) { At(millis, {Tevent::kTouchMove, x, y}); }
void TouchUp(int64_t millis) { At(millis, {Tevent::kTouchUp}); }
void Close(int64_t millis) { At(millis, {Tevent::kClose}); }
void LoseDisplay(int64_t millis) { At(millis, {Tevent::kDisplayLost}); }

int64_t Now() { return state.now; }
void SetNow(int64_t millis) { state.now = millis; }
void Advance(int64_t millis) { state.now += millis; }
void SetFrameMillis(int64_t millis) { state.frameMillis = millis; }
void SetMillisPerClockRead(int64_t millis) { state.millisPerRead = millis; }
void SuspendAt(int64_t millis, int64_t duration) { state.suspensions.emplace(millis, duration); }
void SetDisplay(TscreenRect bounds, TscreenRect usable) {
  state.display = bounds;
  state.usable = usable;
}
void SetWindowFrame(TframeSize frame) { state.frame = frame; }
const std::vector<TscreenRect>& WindowPlacements() { return state.placements; }
void SetWindowDisplay(TscreenRect bounds) { state.windowDisplay = bounds; }
const std::vector<bool>& FullScreenChanges() { return state.fullScreenChanges; }
void RefuseFullScreen(bool refuse) { state.refuseFullScreen = refuse; }
const std::vector<Ttitle>& WindowTitles() { return state.titles; }
void FailWindowOpen(bool fail) { state.failWindowOpen = fail; }
void SetExecutableDirectory(const std::string& folder) { state.executableDirectory = folder; }
void SetPicturesDirectory(const std::string& folder) { state.picturesDirectory = folder; }
int WindowOpens() { return state.windowOpens; }
const std::vector<std::string>& MessageBoxes() { return state.messageBoxes; }
void OnPresent(std::function<void(int)> callback) { state.onPresent = std::move(callback); }
void SetFrameLimit(int limit) { state.frameLimit = limit; }
int FramesPresented() { return state.framesPresented; }
const Tframe& LastFrame() { return state.lastFrame; }
void KeepFrames(bool keep) { state.keepFrames = keep; }
const std::vector<Tframe>& Frames() { return state.frames; }
const Ticon& WindowIcon() { return state.icon; }
const std::vector<TrowSpan>& ChangedRows() { return state.changedRows; }
bool PointerVisible() { return state.pointerVisible; }
int PumpCount() { return state.pumps; }
void OnPump(std::function<void()> callback) { state.onPump = std::move(callback); }
// Setting the same time again replaces the earlier setting.
void SetWindowVisible(int64_t millis, bool visible) { state.visibility[millis] = visible; }
int WaitCount() { return state.waits; }

}  // namespace script

using script::state;

TscreenRect DisplayBounds() { return state.display; }
TscreenRect DisplayUsableBounds() { return state.usable; }

// A failed open is neither counted nor recorded as a placement.
bool OpenGameWindow(TscreenRect client, const char*) {
  if (state.failWindowOpen) {
    std::fprintf(stderr, "PIGMENTBURGH: cannot open the window: no display\n");
    return false;
  }
  ++state.windowOpens;
  state.placements.push_back(client);
  return true;
}

TframeSize AwaitWindowFrame() { return state.frame; }

TscreenRect WindowDisplayBounds() { return state.windowDisplay.value_or(state.display); }

// Refused changes are not recorded in the list.
bool SetFullScreen(bool on) {
  if (state.refuseFullScreen) {
    std::fprintf(stderr, "PIGMENTBURGH: cannot go full screen: refused\n");
    return false;
  }
  state.fullScreenChanges.push_back(on);
  return true;
}

// Stamps each title with the clock as it stands, without reading it through PlatformMillis, so the
// clock does not move.
void SetWindowTitle(const char* title) { state.titles.push_back({state.now, title}); }
void PlaceGameWindow(TscreenRect client) { state.placements.push_back(client); }

void CloseGameWindow() {}

void SetWindowIcon(const uint32_t* pixels, int width, int height) {
  // Copies width * height pixels, so `pixels` has to hold that many.
  state.icon = {width, height, std::vector<uint32_t>(pixels, pixels + width * height)};
}

void PumpPlatform() {
  ++state.pumps;
  // Delivers every event due at or before now, earliest first. Each event is erased before it is
  // delivered, and later events wait for a later pump.
  while (!state.timeline.empty() && state.timeline.begin()->first <= state.now) {
    const auto [when, e] = *state.timeline.begin();
    state.timeline.erase(state.timeline.begin());
    script::Deliver(e, when);
  }
  if (state.onPump) state.onPump();
  // Checked after delivery, so once the limit is reached every pump feeds the stop events again.
  if (state.framesPresented >= state.frameLimit) script::StopRunawayGame();
}

void PresentCanvas(const Tpixel* pixels, TrowSpan changed, bool) {
  // Copies the whole canvas whatever span `changed` names.
  state.lastFrame.assign(pixels, pixels + kCanvasWidth * kCanvasHeight);
  if (state.keepFrames) state.frames.push_back(state.lastFrame);
  state.changedRows.push_back(changed);
  // The index is the count before this frame, so the first frame has index 0.
  const int index = state.framesPresented++;
  // Using == reports the failure once. With a limit of 600, frame index 599 adds it.
  if (state.framesPresented == state.frameLimit)
    ADD_FAILURE() << "the game was still running after " << state.frameLimit << " frames";
  // The clock moves before onPresent runs, so the callback sees the time after the frame.
  state.now += state.frameMillis;
  if (state.onPresent) state.onPresent(index);
}

int64_t PlatformMillis() {
  auto& suspensions = state.suspensions;
  // Applies every suspension that starts at or before now, in time order. With SuspendAt(100,
  // 5000) and the clock at 120, this read returns 5120.
  while (!suspensions.empty() && suspensions.begin()->first <= state.now) {
    state.now += suspensions.begin()->second;
    suspensions.erase(suspensions.begin());
  }
  const int64_t now = state.now;
  // Returns the time before the per-read step. With a step of 2 and the clock at 10, two reads
  // return 10 and then 12.
  state.now += state.millisPerRead;
  return now;
}

void SetSystemPointerVisible(bool visible) { state.pointerVisible = visible; }
bool WindowVisible() {
  // upper_bound finds the first setting after now, and the one before it is the latest that
  // applies. With {100: hidden, 300: shown} and now 200, the window is hidden.
  const auto after = state.visibility.upper_bound(state.now);
  return after == state.visibility.begin() || std::prev(after)->second;
}

// Frames are paced by the script's own clock.
void IdleUntilInput(int) {}

void WaitForPlatformEvent(int timeoutMillis) {
  // A negative timeout does not move the clock back.
  state.now += std::max(timeoutMillis, 0);
  // Using == fails and stops the game only once, at the limit.
  if (++state.waits == state.frameLimit) {
    ADD_FAILURE() << "the game was still waiting after " << state.frameLimit << " sleeps";
    script::StopRunawayGame();
  }
}

std::string ExecutableDirectory() {
  // An empty folder means the working directory.
  if (!state.executableDirectory.empty()) return state.executableDirectory;
  return std::filesystem::current_path().string();
}

std::string PicturesDirectory() {
  return state.picturesDirectory.value_or((std::filesystem::current_path() / "Pictures").string());
}

void ShowMessageBox(const char* text) { state.messageBoxes.emplace_back(text); }
