// The SDL platform under SDL's dummy video driver: events pushed into SDL go
// through the real translation into the input services, and a presented canvas
// is read back from the window, in it and in full screen. What one system adds
// is in tests/sdl/<system>/.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "services/fullscreen.h"
#include "services/platform.h"
#include "services/services.h"
#include "services/session_end.h"
#include "services/view.h"
#include "system/system.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kTestScale = 2;
constexpr const char* kTitle = "PIGMENTBURGH";

SDL_Window* GameWindow() {
  // The platform keeps its window to itself; find it the way SDL numbers them.
  for (Uint32 id = 1; id < 64; ++id) {
    SDL_Window* w = SDL_GetWindowFromID(id);
    if (w != nullptr && std::string(SDL_GetWindowTitle(w)) == kTitle) return w;
  }
  return nullptr;
}

// The input service pumps at most once per millisecond of the clock; let the
// clock move on so the next query sees what was just pushed.
void LetClockMove() {
  const int64_t start = PlatformMillis();
  while (PlatformMillis() == start) SDL_Delay(1);
}

void Push(const SDL_Event& event) {
  SDL_Event copy = event;
  ASSERT_EQ(SDL_PushEvent(&copy), 1) << SDL_GetError();
}

void PushAndSettle(std::initializer_list<SDL_Event> events) {
  for (const SDL_Event& e : events) Push(e);
  LetClockMove();
}

SDL_Event Key(Uint32 type, SDL_Keycode sym, bool repeat = false) {
  SDL_Event e{};
  e.type = type;
  e.key.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
  return e;
}

SDL_Event Button(Uint32 type, Uint8 button, int x = 0, int y = 0) {
  SDL_Event e{};
  e.type = type;
  e.button.type = type;
  e.button.button = button;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event Motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

SDL_Event WindowEvent(Uint8 which) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.type = SDL_WINDOWEVENT;
  e.window.event = which;
  return e;
}

SDL_Event Quit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  return e;
}

class SdlPlatform : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(OpenGameWindow({0, 0, kCanvasWidth * kTestScale, kCanvasHeight * kTestScale}, kTitle));
  }
  static void TearDownTestSuite() { CloseGameWindow(); }
  void SetUp() override {
    PumpPlatform();  // nothing left over from the window's own start-up events
    ResetInput();
  }
};

struct TkeyCase {
  SDL_Keycode sym;
  int code;
};

TEST_F(SdlPlatform, KeysArriveWithTheGamesCodes) {
  std::vector<TkeyCase> cases = {
      {SDLK_RETURN, kKeyEnter},      {SDLK_KP_ENTER, kKeyEnter}, {SDLK_ESCAPE, kKeyEscape},
      {SDLK_SPACE, kKeySpace},       {SDLK_LEFT, kKeyLeft},      {SDLK_UP, kKeyUp},
      {SDLK_RIGHT, kKeyRight},       {SDLK_DOWN, kKeyDown},      {SDLK_LSHIFT, kKeyLeftShift},
      {SDLK_RSHIFT, kKeyRightShift},
  };
  for (SDL_Keycode sym = SDLK_a; sym <= SDLK_z; ++sym) cases.push_back({sym, 'A' + (sym - SDLK_a)});

  for (const TkeyCase& c : cases) {
    SCOPED_TRACE(SDL_GetKeyName(c.sym));
    PushAndSettle({Key(SDL_KEYDOWN, c.sym)});
    EXPECT_TRUE(KeyHeld(c.code));
    EXPECT_EQ(KeyHits(c.code), 1);
    PushAndSettle({Key(SDL_KEYUP, c.sym)});
    EXPECT_FALSE(KeyHeld(c.code));
    EXPECT_EQ(KeyHits(c.code), 0);
  }
}

TEST_F(SdlPlatform, KeysWithoutABindingLeaveEveryCodeAlone) {
  // Left and right Shift are two codes; no key may also count as the other.
  PushAndSettle({Key(SDL_KEYDOWN, SDLK_F1), Key(SDL_KEYDOWN, SDLK_LCTRL), Key(SDL_KEYDOWN, SDLK_LSHIFT)});
  for (int code = 0; code < kKeyCodeCount; ++code) {
    EXPECT_EQ(KeyHits(code), code == kKeyLeftShift ? 1 : 0) << "code " << code;
    EXPECT_EQ(KeyHeld(code), code == kKeyLeftShift) << "code " << code;
  }
}

TEST_F(SdlPlatform, AutoRepeatIsNotAPress) {
  PushAndSettle({Key(SDL_KEYDOWN, SDLK_w), Key(SDL_KEYDOWN, SDLK_w, true), Key(SDL_KEYDOWN, SDLK_w, true)});
  EXPECT_EQ(KeyHits('W'), 1);
  EXPECT_TRUE(KeyHeld('W'));
  PushAndSettle({Key(SDL_KEYUP, SDLK_w), Key(SDL_KEYDOWN, SDLK_w)});
  EXPECT_EQ(KeyHits('W'), 1);
}

TEST_F(SdlPlatform, ActivationChangesDropEveryPress) {
  for (const Uint8 change : {Uint8{SDL_WINDOWEVENT_FOCUS_LOST}, Uint8{SDL_WINDOWEVENT_FOCUS_GAINED}}) {
    SCOPED_TRACE(change == SDL_WINDOWEVENT_FOCUS_LOST ? "focus lost" : "focus gained");
    ResetInput();
    PushAndSettle({Key(SDL_KEYDOWN, SDLK_LSHIFT), Key(SDL_KEYDOWN, SDLK_SPACE),
                   Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT), WindowEvent(change)});
    EXPECT_FALSE(KeyHeld(kKeyLeftShift));
    EXPECT_EQ(KeyHits(kKeySpace), 0);
    EXPECT_FALSE(ButtonHeld(kButtonRight));
    EXPECT_EQ(ButtonHits(kButtonRight), 0);

    // Still physically held: repeats do not bring the key back...
    PushAndSettle({Key(SDL_KEYDOWN, SDLK_LSHIFT, true)});
    EXPECT_FALSE(KeyHeld(kKeyLeftShift));
    // ...releasing and pressing it again does.
    PushAndSettle({Key(SDL_KEYUP, SDLK_LSHIFT), Key(SDL_KEYDOWN, SDLK_LSHIFT)});
    EXPECT_TRUE(KeyHeld(kKeyLeftShift));
    EXPECT_EQ(KeyHits(kKeyLeftShift), 1);
  }
}

// Queues events with the time stamps given, as SDL stamps what it reports.
void AddStamped(SDL_Event event, Uint32 stamp) {
  event.common.timestamp = stamp;
  ASSERT_EQ(SDL_PeepEvents(&event, 1, SDL_ADDEVENT, 0, 0), 1) << SDL_GetError();
}

TEST_F(SdlPlatform, KeysFoundDownAsTheActivationReturnsStayUp) {
  const Uint32 now = SDL_GetTicks();
  AddStamped(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), now);
  AddStamped(Key(SDL_KEYDOWN, SDLK_LSHIFT), now);  // held while switching back
  AddStamped(Key(SDL_KEYDOWN, SDLK_e), now + 1);   // a real press
  LetClockMove();
  EXPECT_FALSE(KeyHeld(kKeyLeftShift));
  EXPECT_EQ(KeyHits(kKeyLeftShift), 0);
  EXPECT_EQ(KeyHits('E'), 1);
  AddStamped(Key(SDL_KEYUP, SDLK_LSHIFT), now + 2);
  AddStamped(Key(SDL_KEYDOWN, SDLK_LSHIFT), now + 3);
  LetClockMove();
  EXPECT_TRUE(KeyHeld(kKeyLeftShift));
  EXPECT_EQ(KeyHits(kKeyLeftShift), 1);
}

TEST_F(SdlPlatform, CloseRequestsCountOncePerQuery) {
  // A close box arrives as a window close and a quit; a signal as a quit.
  PushAndSettle({WindowEvent(SDL_WINDOWEVENT_CLOSE), Quit(), Quit()});
  EXPECT_TRUE(TakeCloseRequest());
  EXPECT_FALSE(TakeCloseRequest());
  PushAndSettle({Quit()});
  EXPECT_TRUE(TakeCloseRequest());
}

TEST_F(SdlPlatform, ButtonsArriveWithTheGamesNumbers) {
  const struct {
    Uint8 sdl;
    int game;
  } cases[] = {
      {SDL_BUTTON_LEFT, kButtonLeft}, {SDL_BUTTON_RIGHT, kButtonRight}, {SDL_BUTTON_MIDDLE, kButtonMiddle}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.game);
    PushAndSettle({Button(SDL_MOUSEBUTTONDOWN, c.sdl)});
    EXPECT_TRUE(ButtonHeld(c.game));
    PushAndSettle({Button(SDL_MOUSEBUTTONUP, c.sdl), Button(SDL_MOUSEBUTTONDOWN, c.sdl),
                   Button(SDL_MOUSEBUTTONUP, c.sdl)});
    EXPECT_FALSE(ButtonHeld(c.game));
    EXPECT_EQ(ButtonHits(c.game), 2);  // a quick second click is another press
  }
  PushAndSettle({Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1)});
  for (int b = 0; b < kButtonCount; ++b) EXPECT_EQ(ButtonHits(b), 0) << "button " << b;
}

TEST_F(SdlPlatform, PointerFollowsMotionAndLeavesTheWindowWhileAButtonIsHeld) {
  EXPECT_EQ(PointerX(), 0);
  EXPECT_EQ(PointerY(), 0);
  // A button event elsewhere is not a movement.
  PushAndSettle({Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 300, 200)});
  EXPECT_EQ(PointerX(), 0);
  PushAndSettle({Motion(100, 50)});
  EXPECT_EQ(PointerX(), 100);
  EXPECT_EQ(PointerY(), 50);
  // Dragged past the top-left corner: reported as it is, negative.
  PushAndSettle({Motion(-7, -3)});
  EXPECT_EQ(PointerX(), -7);
  EXPECT_EQ(PointerY(), -3);
  EXPECT_EQ(VirtualMouseX() / 8, 0);  // still column 0: truncation towards zero
  PushAndSettle({Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, -7, -3)});
  EXPECT_EQ(PointerX(), -7);  // only movement changes it
}

TEST_F(SdlPlatform, TheScreenMaySleep) { EXPECT_TRUE(SDL_IsScreenSaverEnabled()); }

TEST_F(SdlPlatform, AHiddenWindowIsNotVisible) {
  SDL_Window* window = GameWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(WindowVisible());
  SDL_HideWindow(window);
  EXPECT_FALSE(WindowVisible());
  SDL_ShowWindow(window);
  EXPECT_TRUE(WindowVisible());
}

// ---- Presenting ---------------------------------------------------------------

// A canvas whose neighbouring pixels always differ, so blending, an offset or
// a swapped channel shows; `shift` makes another one.
std::vector<Tpixel> Pattern(int shift) {
  std::vector<Tpixel> canvas(kCanvasWidth * kCanvasHeight);
  for (int y = 0; y < kCanvasHeight; ++y)
    for (int x = 0; x < kCanvasWidth; ++x)
      canvas[static_cast<size_t>(y * kCanvasWidth + x)] =
          PackPixel(static_cast<uint8_t>(x * 5 + shift), static_cast<uint8_t>(y * 3),
                    static_cast<uint8_t>(x * 7 + y * 11));
  return canvas;
}

// Window pixels that are not the canvas pixel whose block they lie in, or not
// black beside the canvas placed at `origin`; the first few are reported.
int WindowMismatches(SDL_Window* window, const std::vector<Tpixel>& canvas, int block = kTestScale,
                     TwindowPoint origin = {0, 0}) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  std::vector<Tpixel> shown(static_cast<size_t>(w * h));
  const int pitch = w * static_cast<int>(sizeof(Tpixel));
  if (SDL_Renderer* renderer = SDL_GetRenderer(window)) {
    EXPECT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(), pitch), 0);
  } else {
    const SDL_Surface* surface = SDL_GetWindowSurface(window);
    EXPECT_NE(surface, nullptr);
    if (surface == nullptr) return -1;
    EXPECT_EQ(SDL_ConvertPixels(w, h, surface->format->format, surface->pixels, surface->pitch,
                                SDL_PIXELFORMAT_ARGB8888, shown.data(), pitch),
              0);
  }
  int mismatches = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int cx = (x - origin.x) / block, cy = (y - origin.y) / block;
      const bool onCanvas = x >= origin.x && y >= origin.y && cx < kCanvasWidth && cy < kCanvasHeight;
      const Tpixel want = onCanvas ? canvas[static_cast<size_t>(cy * kCanvasWidth + cx)] : PackPixel(0, 0, 0);
      const Tpixel got = shown[static_cast<size_t>(y * w + x)] | 0xFF000000u;
      if (got != want && ++mismatches <= 5)
        ADD_FAILURE() << "window pixel (" << x << ", " << y << "): got " << std::hex << got << ", want "
                      << want;
    }
  }
  return mismatches;
}

// Both ways a frame reaches the window: through a renderer the player names,
// and through the window's own pixels, which the game takes where SDL's
// renderer would draw on the CPU (always, under the dummy driver).
TEST(SdlPresenting, ShowsSharpBlocksOfTheRowsThatChangedAndRepaintsALostPicture) {
  const struct {
    const char* way;
    const char* renderDriver;
  } cases[] = {{"a renderer the player named", "software"}, {"the window's own pixels", nullptr}};
  SetCanvasView({kTestScale, {0, 0}});  // as the game sets it before opening the window
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    // Named, or not named at all, whatever the environment says (closing the
    // window forgets every hint).
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, c.renderDriver, SDL_HINT_OVERRIDE);
    ASSERT_TRUE(OpenGameWindow({0, 0, kCanvasWidth * kTestScale, kCanvasHeight * kTestScale}, kTitle));
    SDL_Window* window = GameWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SDL_GetRenderer(window) != nullptr, c.renderDriver != nullptr) << "the other way was taken";

    std::vector<Tpixel> canvas = Pattern(0);
    PresentCanvas(canvas.data(), {0, kCanvasHeight}, false);
    EXPECT_EQ(WindowMismatches(window, canvas), 0) << "the whole canvas";

    const std::vector<Tpixel> changed = Pattern(1);
    std::copy_n(changed.begin() + 100 * kCanvasWidth, 10 * kCanvasWidth, canvas.begin() + 100 * kCanvasWidth);
    PresentCanvas(canvas.data(), {100, 10}, false);
    EXPECT_EQ(WindowMismatches(window, canvas), 0) << "ten rows changed";

    // Rows said to be unchanged are not uploaded, even where they differ...
    const std::vector<Tpixel> shown = canvas;
    canvas = Pattern(2);
    PresentCanvas(canvas.data(), {0, 0}, false);
    EXPECT_EQ(WindowMismatches(window, shown), 0) << "nothing changed";
    // ...until the window loses its picture: then the next frame is shown whole.
    Push(WindowEvent(SDL_WINDOWEVENT_EXPOSED));
    PumpPlatform();
    PresentCanvas(canvas.data(), {0, 0}, false);
    EXPECT_EQ(WindowMismatches(window, canvas), 0) << "after the window was uncovered";
    CloseGameWindow();
  }
}

// ---- Full screen -------------------------------------------------------------------

// A window at scale 1 in a folder of the test's own, where the settings go.
// The dummy driver's display is 1024x768: full screen there is scale 2, the
// canvas's corner at (32, 114), black around it.
class SdlFullScreen : public TempDirTest {
 protected:
  static constexpr TcanvasView kView{2, {32, 114}, true};

  void SetUp() override {
    // On Windows SDL leaves sizing a full-screen window to the system, which
    // the dummy driver has none of: the Windows layer plays full screen under
    // Wine's own driver instead (tests/windows/scenarios.sh).
    if (SDL_strcmp(SDL_GetPlatform(), "Windows") == 0)
      GTEST_SKIP() << "the dummy driver sizes no window here";
    TempDirTest::SetUp();
    ResetFullScreen();
    SetCanvasView({1, {0, 0}});
  }
  void TearDown() override {
    if (IsSkipped()) return;
    CloseGameWindow();
    ResetFullScreen();
    ResetInput();
    TempDirTest::TearDown();
  }
  SDL_Window* Open() {
    EXPECT_TRUE(OpenGameWindow({0, 0, kCanvasWidth, kCanvasHeight}, kTitle));
    PumpPlatform();
    ResetInput();
    return GameWindow();
  }
};

TEST_F(SdlFullScreen, TheCanvasAtTheDisplaysScaleBlackAroundAndTheWindowBack) {
  for (const char* renderDriver : {"software", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(renderDriver != nullptr ? "a renderer the player named" : "the window's own pixels");
    // Named, or not named at all, whatever the environment says.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, renderDriver, SDL_HINT_OVERRIDE);
    SetCanvasView({1, {0, 0}});
    SDL_Window* window = Open();
    ASSERT_NE(window, nullptr);
    const TscreenRect display = WindowDisplayBounds();
    ASSERT_EQ(FittingView(display.w, display.h), kView);

    ToggleFullScreen();
    ASSERT_TRUE(InFullScreen());
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, display.w);
    EXPECT_EQ(h, display.h);
    std::vector<Tpixel> canvas = Pattern(0);
    PresentCanvas(canvas.data(), {0, 0}, false);  // shown whole all the same: the window changed
    EXPECT_EQ(WindowMismatches(window, canvas, kView.scale, kView.origin), 0) << "in full screen";
    const std::vector<Tpixel> changed = Pattern(1);
    std::copy_n(changed.begin() + 200 * kCanvasWidth, 70 * kCanvasWidth, canvas.begin() + 200 * kCanvasWidth);
    PresentCanvas(canvas.data(), {200, 70}, false);
    EXPECT_EQ(WindowMismatches(window, canvas, kView.scale, kView.origin), 0) << "the last rows changed";

    ToggleFullScreen();
    ASSERT_FALSE(InFullScreen());
    EXPECT_EQ(CanvasView().scale, 1);
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, kCanvasWidth);
    EXPECT_EQ(h, kCanvasHeight);
    PresentCanvas(canvas.data(), {0, 0}, false);
    EXPECT_EQ(WindowMismatches(window, canvas, 1), 0) << "back in the window";
    CloseGameWindow();
  }
}

// F11 and Alt+Enter as SDL reports them: the window's, never the game's (F2,
// which leaves a picture in the player's folder, in tests/sdl/<system>/).
TEST_F(SdlFullScreen, TheDesktopKeysAreTheWindowsOwn) {
  SDL_Window* window = Open();
  ASSERT_NE(window, nullptr);
  PushAndSettle({Key(SDL_KEYDOWN, SDLK_F11), Key(SDL_KEYUP, SDLK_F11)});
  EXPECT_EQ(KeyHits(kKeyEnter), 0);
  EXPECT_TRUE(InFullScreen());
  for (const SDL_Keycode alt : {SDLK_LALT, SDLK_RALT}) {
    SCOPED_TRACE(SDL_GetKeyName(alt));
    const bool was = InFullScreen();
    PushAndSettle({Key(SDL_KEYDOWN, alt), Key(SDL_KEYDOWN, SDLK_RETURN), Key(SDL_KEYUP, SDLK_RETURN),
                   Key(SDL_KEYUP, alt)});
    EXPECT_EQ(KeyHits(kKeyEnter), 0);
    EXPECT_NE(InFullScreen(), was);
  }
  // Alt found down as the activation comes back is held all the same.
  const Uint32 now = SDL_GetTicks();
  AddStamped(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), now);
  AddStamped(Key(SDL_KEYDOWN, SDLK_LALT), now);
  AddStamped(Key(SDL_KEYDOWN, SDLK_KP_ENTER), now + 1);
  const bool was = InFullScreen();
  LetClockMove();
  EXPECT_EQ(KeyHits(kKeyEnter), 0);
  EXPECT_NE(InFullScreen(), was);
  PushAndSettle({Key(SDL_KEYUP, SDLK_KP_ENTER), Key(SDL_KEYUP, SDLK_LALT)});
  EXPECT_EQ(KeyHits(kKeyEnter), 0);
}

// Hidden, the system pointer is invisible over the canvas only: over the
// black around it, it shows, as it does beside a window.
TEST_F(SdlFullScreen, AHiddenPointerShowsOverTheBlack) {
  ASSERT_NE(Open(), nullptr);
  ToggleFullScreen();
  ASSERT_TRUE(InFullScreen());
  SetSystemPointerVisible(false);
  // Each query pumps the motion first.
  PushAndSettle({Motion(100, 200)});
  EXPECT_EQ(PointerX(), 100 - kView.origin.x);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  PushAndSettle({Motion(5, 5)});
  EXPECT_EQ(PointerX(), 100 - kView.origin.x);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  SetSystemPointerVisible(true);
  PushAndSettle({Motion(100, 200)});
  EXPECT_EQ(PointerX(), 100 - kView.origin.x);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

}  // namespace
