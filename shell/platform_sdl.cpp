// The platform on SDL2: the window, full screen and back, how frames reach it
// and are paced, event translation into the input state. What one window
// system adds of its own is in the file named for it (sdl_x11.cpp,
// sdl_windows.cpp); the clock and the executable's folder come from the
// operating system (system/system.h).
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "services/key_names.h"
#include "services/platform.h"
#include "services/services.h"
#include "services/view.h"
#include "shell/sdl_native.h"
#include "shell/upscale.h"
#include "system/system.h"

namespace {

// How long start-up waits for a window manager to frame the window.
constexpr uint64_t kFrameWaitMillis = 250;
constexpr uint32_t kFramePollMillis = 5;

// The refresh rate assumed where the display does not tell its own.
constexpr int kAssumedRefreshHz = 60;

// How frames reach the window.
enum class Tpresenting {
  kRenderer,  // uploaded into a streaming texture that SDL's renderer scales and presents
  kSurface,   // enlarged here into the window's own pixels, which SDL hands to the system
};

SDL_Window* window = nullptr;
// Full screen covers the window's display; `windowed` is the client area to
// put back when it ends.
bool fullScreen = false;
TscreenRect windowed{0, 0, 0, 0};
// The game's wish for the system pointer, and what SDL was last told (-1: nothing yet).
bool pointerWanted = true;
int pointerShown = -1;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
Tpresenting presenting = Tpresenting::kRenderer;
bool rendererWaits = false;  // the renderer's present waits for the display's refresh
int presentedVsync = -1;     // the swap interval last asked of the renderer; -1 before the first frame
// The window may show something other than the canvas presented last: it was
// hidden, uncovered or resized, or it is new. The next frame is shown whole.
bool pictureLost = true;
int64_t refreshMicros = 1'000'000 / kAssumedRefreshHz;
int64_t lastRefreshMicros = 0;  // the refresh the last frame was paced to, on the monotonic clock

void SetGameHints() {
  // A calm game left open for hours should let the screen sleep.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The game's behaviour must not depend on the environment: SIGINT, SIGTERM
  // and SIGHUP are the game's own to catch (they end it from any screen,
  // which a close request does not), and a drag that leaves the window keeps
  // reporting the pointer.
  SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_MOUSE_AUTO_CAPTURE, "1", SDL_HINT_OVERRIDE);
  // Full screen loses the activation as the window does: it stays where it is.
  SDL_SetHintWithPriority(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0", SDL_HINT_OVERRIDE);
}

bool EnsureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
  SetGameHints();
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// Drivers that show nothing; a player gets them only by asking for them.
bool IsInvisibleDriver(const char* name) {
  return name != nullptr && (SDL_strcasecmp(name, "offscreen") == 0 || SDL_strcasecmp(name, "dummy") == 0);
}

// True when SDL_VIDEODRIVER names the driver, alone or in a comma-separated list.
bool DriverWasRequested(const char* name) {
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  if (requested == nullptr || name == nullptr) return false;
  std::string_view rest(requested);
  const std::string_view wanted(name);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    if (item.size() == wanted.size() && SDL_strncasecmp(item.data(), name, item.size()) == 0) return true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return false;
}

bool Fail(const char* what) {
  WriteStderrLine(std::string(what) + ": " + SDL_GetError());
  return false;
}

// The game's key codes; 0 for keys the game has no code for. Letter keysyms
// follow the active keyboard layout, and so do their names.
int TranslateKey(SDL_Keycode key) {
  const std::string_view name = SDL_GetKeyName(key);
  return GameKeyCode(name, name, &TkeyName::desktop);
}

int TranslateButton(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return kButtonLeft;
    case SDL_BUTTON_RIGHT: return kButtonRight;
    case SDL_BUTTON_MIDDLE: return kButtonMiddle;
    default: return 0;
  }
}

// When the window gets the activation back, SDL reports the modifier keys
// that are down at that instant as fresh presses, stamped with the same
// millisecond. They were pressed elsewhere: like every key held across a
// discard they read as up until released and pressed again.
bool activationRegained = false;
Uint32 activationStamp = 0;

// Alt is the exception: it counts as it is held, so that Alt+Enter toggles
// full screen straight after switching back, and never reaches the game as Enter.
bool PressedElsewhere(const SDL_KeyboardEvent& key, int code) {
  return activationRegained && key.timestamp == activationStamp && code != kKeyLeftAlt &&
         code != kKeyRightAlt;
}

// Hidden, the system pointer is invisible only over the canvas, as it is over
// a window's client area: in full screen it shows over the black around it.
void ShowPointerWhereWanted() {
  const int shown = pointerWanted || !PointerSeenOverCanvas() ? SDL_ENABLE : SDL_DISABLE;
  if (shown == pointerShown) return;
  SDL_ShowCursor(shown);
  pointerShown = shown;
}

void HandleWindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE: FeedCloseRequest(); break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: pictureLost = true; break;
    // Losing the activation to another program, or getting it back, drops
    // every press: keys pressed elsewhere must not act here.
    case SDL_WINDOWEVENT_FOCUS_LOST:
      activationRegained = false;
      FeedActivationChange();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      activationRegained = true;
      activationStamp = event.timestamp;
      FeedActivationChange();
      break;
    default: break;
  }
}

void HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
      if (const int code = TranslateKey(event.key.keysym.sym);
          code != 0 && !PressedElsewhere(event.key, code))
        FeedKeyDown(code, event.key.repeat != 0);
      break;
    case SDL_KEYUP:
      if (const int code = TranslateKey(event.key.keysym.sym)) FeedKeyUp(code);
      break;
    // The pointer position changes only with movement; SDL reports a motion
    // before any button event at a new place.
    case SDL_MOUSEBUTTONDOWN:
      if (const int button = TranslateButton(event.button.button)) FeedButtonDown(button);
      break;
    case SDL_MOUSEBUTTONUP:
      if (const int button = TranslateButton(event.button.button)) FeedButtonUp(button);
      break;
    case SDL_MOUSEMOTION:
      FeedPointer(event.motion.x, event.motion.y);
      ShowPointerWhereWanted();
      break;
    // The close box, the window menu and the close shortcut arrive as both a
    // window close and a quit (SDL's own signal handlers are off: the game
    // catches the signals itself). Either is one request until it is taken.
    case SDL_QUIT: FeedCloseRequest(); break;
    case SDL_WINDOWEVENT: HandleWindowEvent(event.window); break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: pictureLost = true; break;
    default: break;
  }
}

bool CreateRenderer() {
  renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer == nullptr) return Fail("cannot create the window's drawing surface");
  texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kCanvasWidth,
                              kCanvasHeight);
  if (texture == nullptr) return Fail("cannot create the canvas texture");
  // Every virtual pixel must stay a sharp block.
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  // SDL's own software renderer presents at once, whatever was asked.
  SDL_RendererInfo info;
  rendererWaits = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) == 0 &&
                  (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  presentedVsync = -1;
  presenting = Tpresenting::kRenderer;
  return true;
}

void DestroyRenderer() {
  if (texture != nullptr) SDL_DestroyTexture(texture);
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  texture = nullptr;
  renderer = nullptr;
}

// Whether the renderer draws on the CPU: SDL's own software renderer, or an
// OpenGL one whose driver rasterises in software (what a virtual X server,
// most virtual machines and remote desktops give). Its current context is the
// renderer's, just created.
bool DrawsOnTheCpu() {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
  if (SDL_GL_GetCurrentContext() == nullptr) return false;
  using TgetString = const GLubyte*(APIENTRY*)(GLenum);
  const auto getString = reinterpret_cast<TgetString>(SDL_GL_GetProcAddress("glGetString"));
  const GLubyte* name = getString != nullptr ? getString(GL_RENDERER) : nullptr;
  if (name == nullptr) return false;
  const std::string_view rasteriser(reinterpret_cast<const char*>(name));
  for (const std::string_view software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
    if (rasteriser.find(software) != std::string_view::npos) return true;
  return false;
}

// The window's own pixels, where the system offers them as plain 32-bit RGB,
// which the canvas is enlarged into directly. SDL would back them with a
// texture of a renderer like the one just given up; the system's own image
// (shared memory on X11) is what is cheap here.
bool UseWindowSurface() {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return false;
  const uint32_t format = surface->format->format;
  if (format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_ARGB8888) return false;
  presenting = Tpresenting::kSurface;
  return true;
}

// Where the renderer draws on the CPU anyway, scaling and presenting the whole
// window at every frame costs a good part of a core: the window's own pixels,
// updated only where rows changed, cost a small part of that. A renderer the
// player named (SDL_RENDER_DRIVER) is kept as it is.
bool PrepareDrawing() {
  if (!CreateRenderer()) return false;
  if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr || !DrawsOnTheCpu()) return true;
  DestroyRenderer();
  return UseWindowSurface() || CreateRenderer();
}

void LearnRefreshRate() {
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(window);
  const bool known = display >= 0 && SDL_GetDesktopDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0;
  refreshMicros = 1'000'000 / (known ? mode.refresh_rate : kAssumedRefreshHz);
  lastRefreshMicros = 0;
}

// Returns at the display's next refresh, as a synchronised present does, so
// a frame that is not shown, or one the display does not pace, neither spins
// the loop nor outruns the screen. After a late frame the count starts anew.
// A clock seen going backwards must not make that a long sleep: the wait is
// never longer than one refresh.
void AwaitRefresh() {
  const int64_t now = SysMicros();
  const int64_t due = std::min(lastRefreshMicros + refreshMicros, now + refreshMicros);
  if (now < due) SysSleepUntilMicros(due);
  lastRefreshMicros = std::max(due, now);
}

// After a present that waits for the display. Some systems let it return at
// once, for a covered window say: that frame is paced like an unshown one.
void NoteRefresh() {
  const int64_t now = SysMicros();
  if (now - lastRefreshMicros < refreshMicros / 2)
    AwaitRefresh();
  else
    lastRefreshMicros = now;
}

bool ShowThroughRenderer(const Tpixel* pixels, TrowSpan rows, bool vsync) {
  const int interval = vsync ? 1 : 0;
  if (interval != presentedVsync) {
    // A driver that cannot wait for the display leaves the pacing to AwaitRefresh.
    if (SDL_RenderSetVSync(renderer, interval) != 0 && vsync) rendererWaits = false;
    presentedVsync = interval;
  }
  const SDL_Rect area{0, rows.first, kCanvasWidth, rows.count};
  const Tpixel* first = pixels + static_cast<ptrdiff_t>(rows.first) * kCanvasWidth;
  if (SDL_UpdateTexture(texture, &area, first, kCanvasWidth * static_cast<int>(sizeof(Tpixel))) != 0)
    return false;
  if (fullScreen) {
    // The canvas at its scale and place, black around it; the back buffer
    // holds nothing from the last frame, so the black is drawn every time.
    const TcanvasView& view = CanvasView();
    const SDL_Rect place{view.origin.x, view.origin.y, kCanvasWidth * view.scale, kCanvasHeight * view.scale};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &place);
  } else {
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  }
  SDL_RenderPresent(renderer);
  return true;
}

bool ShowOnSurface(const Tpixel* pixels, TrowSpan rows, bool whole) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr || SDL_LockSurface(surface) != 0) return false;
  // The canvas's corner, inside the window even while a window manager has
  // yet to give a full-screen window its size.
  const TcanvasView& view = CanvasView();
  const int left = std::clamp(view.origin.x, 0, surface->w);
  const int top = std::clamp(view.origin.y, 0, surface->h);
  const int pitch = surface->pitch / static_cast<int>(sizeof(uint32_t));
  uint32_t* corner = static_cast<uint32_t*>(surface->pixels) + static_cast<ptrdiff_t>(top) * pitch + left;
  const Timage image{corner, surface->w - left, surface->h - top, pitch};
  // Blocks of the game's scale, which the pointer is read at; smaller only in
  // a window too small to hold them, so that the whole canvas stays in sight.
  const int block = std::min<int>(view.scale, FittingView(image.width, image.height).scale);
  // Beside the canvas (full screen, or a window larger than asked for) is black.
  if (whole &&
      (left > 0 || top > 0 || image.width > kCanvasWidth * block || image.height > kCanvasHeight * block))
    SDL_FillRect(surface, nullptr, 0);
  EnlargeRows(pixels, rows, block, image);
  SDL_UnlockSurface(surface);
  if (whole) return SDL_UpdateWindowSurface(window) == 0;
  const SDL_Rect area{left, top + rows.first * block, std::min(image.width, kCanvasWidth * block),
                      std::min(rows.count * block, image.height - rows.first * block)};
  if (area.w <= 0 || area.h <= 0) return true;
  return SDL_UpdateWindowSurfaceRects(window, &area, 1) == 0;
}

}  // namespace

bool OpenGameWindow(TscreenRect client, const char* title) {
  if (!EnsureVideo()) return Fail("cannot start the video system");
  // SDL quietly falls back to a driver that shows nothing when the display
  // cannot be reached; the game would then run unseen, unquittable, and never
  // save. Only a player who asked for such a driver gets it.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (IsInvisibleDriver(driver) && !DriverWasRequested(driver)) {
    WriteStderrLine(std::string("no display to open a window on (SDL found only its ") + driver +
                    " video driver, which shows nothing); check DISPLAY or WAYLAND_DISPLAY");
    return false;
  }
  // Hidden until the way of drawing is settled: a renderer may create the
  // window anew, and the player should not see a window flash and come back.
  window = SDL_CreateWindow(title, client.x, client.y, client.w, client.h, SDL_WINDOW_HIDDEN);
  if (window == nullptr) return Fail("cannot open the window");
  pictureLost = true;
  fullScreen = false;
  pointerShown = -1;
  LearnRefreshRate();
  if (!PrepareDrawing()) return false;
  SDL_ShowWindow(window);
  WatchNativeWindow(window);
  return true;
}

// A window manager frames a window some moments after it is shown. Without a
// manager no frame appears and the wait ends after a short bound; where SDL
// cannot tell frames at all, it ends at once.
TframeSize AwaitWindowFrame() {
  TframeSize frame{};
  if (window == nullptr) return frame;
  const uint64_t deadline = SDL_GetTicks64() + kFrameWaitMillis;
  while (SDL_GetWindowBordersSize(window, &frame.top, &frame.left, &frame.bottom, &frame.right) == 0) {
    if (frame.top != 0 || frame.left != 0 || frame.bottom != 0 || frame.right != 0) return frame;
    if (SDL_GetTicks64() >= deadline) break;
    SDL_Delay(kFramePollMillis);
    SDL_PumpEvents();  // events stay queued for the game
  }
  return TframeSize{};
}

// A manager puts its frame, not the client area, where the window was opened;
// once the frame's size is known, moving the window again puts the client
// area where it belongs.
void PlaceGameWindow(TscreenRect client) {
  if (window == nullptr) return;
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  if (width != client.w || height != client.h) SDL_SetWindowSize(window, client.w, client.h);
  SDL_SetWindowPosition(window, client.x, client.y);
}

void SetWindowIcon(const uint32_t* pixels, int width, int height) {
  if (window == nullptr) return;
  // SDL only reads the pixels, converting them into a surface of its own.
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                         width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) {
    Fail("cannot set the window icon");
    return;
  }
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

void CloseGameWindow() {
  // Nothing can be closed on a display that is gone, and a call on its dead
  // connection could end the process before the game's own exit status.
  if (DisplayLost()) return;
  DestroyRenderer();
  if (window != nullptr) SDL_DestroyWindow(window);
  window = nullptr;
  presenting = Tpresenting::kRenderer;
  SDL_Quit();
}

TscreenRect WindowDisplayBounds() {
  const int display = window != nullptr && !DisplayLost() ? SDL_GetWindowDisplayIndex(window) : -1;
  SDL_Rect bounds{0, 0, 0, 0};
  if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return DisplayBounds();
  return {bounds.x, bounds.y, bounds.w, bounds.h};
}

namespace {

TscreenRect ClientArea() {
  TscreenRect area{0, 0, 0, 0};
  SDL_GetWindowPosition(window, &area.x, &area.y);
  SDL_GetWindowSize(window, &area.w, &area.h);
  return area;
}

// The window moved and changed its size under a pointer that may not have
// moved: the pointer is fed where it now lies in the window, when it is over
// it, so that a click without a move lands where the player sees it.
void FeedPointerWhereItIs(TscreenRect area) {
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  if (x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h)
    FeedPointer(x - area.x, y - area.y);
  ShowPointerWhereWanted();
}

}  // namespace

bool SetFullScreen(bool on) {
  if (window == nullptr || DisplayLost()) return false;
  if (on == fullScreen) return true;
  const TscreenRect display = WindowDisplayBounds();
  if (on) windowed = ClientArea();
  if (SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
    return Fail(on ? "cannot go full screen" : "cannot leave full screen");
  fullScreen = on;
  // Put back where it was and at its size, whatever the window manager remembers.
  if (!on) PlaceGameWindow(windowed);
  pictureLost = true;
  FeedPointerWhereItIs(on ? display : windowed);
  return true;
}

void SetWindowTitle(const char* title) {
  if (window != nullptr && !DisplayLost()) SDL_SetWindowTitle(window, title);
}

void PumpPlatform() {
  if (DisplayLost()) return;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) HandleEvent(event);
}

void PresentCanvas(const Tpixel* pixels, TrowSpan changed, bool vsync) {
  if (window == nullptr || DisplayLost()) return;
  if (!WindowVisible()) {  // a frame nobody sees is not drawn
    pictureLost = true;
    return;
  }
  const bool whole = pictureLost;
  const TrowSpan rows = whole ? TrowSpan{0, kCanvasHeight} : changed;
  bool shown = false;
  if (rows.count > 0) {
    shown = presenting == Tpresenting::kSurface ? ShowOnSurface(pixels, rows, whole)
                                                : ShowThroughRenderer(pixels, rows, vsync);
    pictureLost = !shown;
  }
  if (!vsync) return;
  if (shown && presenting == Tpresenting::kRenderer && rendererWaits)
    NoteRefresh();
  else
    AwaitRefresh();
}

int64_t PlatformMillis() { return SysMillis(); }

TscreenRect DisplayBounds() {
  SDL_Rect bounds{0, 0, 0, 0};
  if (!EnsureVideo() || SDL_GetDisplayBounds(0, &bounds) != 0) return {0, 0, 0, 0};
  return {bounds.x, bounds.y, bounds.w, bounds.h};
}

TscreenRect DisplayUsableBounds() {
  SDL_Rect usable{0, 0, 0, 0};
  if (!EnsureVideo() || SDL_GetDisplayUsableBounds(0, &usable) != 0) return DisplayBounds();
  return {usable.x, usable.y, usable.w, usable.h};
}

void SetSystemPointerVisible(bool visible) {
  pointerWanted = visible;
  if (!DisplayLost()) ShowPointerWhereWanted();
}

bool WindowVisible() {
  if (window == nullptr || DisplayLost()) return false;
  return (SDL_GetWindowFlags(window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0;
}

// Presenting waits for the display, which is all the pacing a window needs.
void IdleUntilInput(int) {}

void WaitForPlatformEvent(int timeoutMillis) {
  if (DisplayLost()) return;  // nothing can arrive; the game is ending
  // What woke us is fed into the input state at once, so a pending event
  // cannot make the next wait return immediately again.
  if (SDL_WaitEventTimeout(nullptr, timeoutMillis > 0 ? timeoutMillis : 0) != 0) PumpPlatform();
}

std::string ExecutableDirectory() { return SysExecutableFolder(); }
std::string PicturesDirectory() { return SysPicturesFolder(); }

void ShowMessageBox(const char* text) {
  // SDL shows a box without a window, and before the video system is started.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, kGameTitle, text, DisplayLost() ? nullptr : window);
}
