// The platform in a web browser: the page's only canvas, the browser's own
// events and frames. The canvas covers the page above its bar; the game is
// drawn on it at the largest whole scale that fits, in device pixels, centred
// on black. The browser's callbacks only queue what happened: the game reads
// the queue when it pumps, as it reads a window system's events elsewhere.
// Waiting (for the next frame, for an event) hands the browser its turn.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "game/commands.h"
#include "game/world.h"
#include "services/key_names.h"
#include "services/platform.h"
#include "services/services.h"
#include "services/session_end.h"
#include "services/touch.h"
#include "services/view.h"
#include "shell/upscale.h"
#include "system/system.h"
#include "system/system_web.h"

// ---- The page, in its own language --------------------------------------------------
// (JavaScript, which the C++ formatter would break.)
// clang-format off

// Finds the canvas and keeps its size in device pixels up to date, so that
// every virtual pixel is a sharp block of whole device pixels: exactly as
// the browser lays the canvas on the screen (devicePixelContentBoxSize) where
// it tells that, else its size in CSS pixels times devicePixelRatio. A
// browser that emulates another ratio may tell a size for the screen's own
// ratio: a size that disagrees with the ratio by more than a pixel is not
// taken. False without a 2D canvas.
EM_JS(int, WebAttachCanvas, (const char* title), {
  const canvas = document.querySelector("canvas");
  const context = canvas && canvas.getContext("2d", {alpha : false});
  if (!context) return 0;
  document.title = UTF8ToString(title);
  const page = Module.pigmentPage;
  page.canvas = canvas;
  page.context = context;
  let exact = null;
  const measure = () => {
    const box = canvas.getBoundingClientRect();
    const width = box.width * devicePixelRatio, height = box.height * devicePixelRatio;
    const agrees = exact && Math.abs(exact[0] - width) <= 1 && Math.abs(exact[1] - height) <= 1;
    page.deviceWidth = Math.max(0, agrees ? exact[0] : Math.round(width));
    page.deviceHeight = Math.max(0, agrees ? exact[1] : Math.round(height));
    if (page.wake) page.wake();
  };
  measure();
  if (typeof ResizeObserver == "function") {
    const observer = new ResizeObserver(entries => {
      const size = entries[entries.length - 1].devicePixelContentBoxSize;
      exact = size ? [ size[0].inlineSize, size[0].blockSize ] : null;
      measure();
    });
    try {
      observer.observe(canvas, {box : "device-pixel-content-box"});
    } catch (error) {
      observer.observe(canvas);
    }
  }
  addEventListener("resize", measure);
  // A new ratio (a zoom, a move to another screen) may leave the CSS size as it was.
  const watchRatio = () => matchMedia("(resolution: " + devicePixelRatio + "dppx)")
                               .addEventListener("change", () => { measure(); watchRatio(); }, {once : true});
  watchRatio();
  // The right button harvests: it must never open the page's menu over the game.
  canvas.addEventListener("contextmenu", event => event.preventDefault());
  return 1;
});

// The canvas's size in device pixels, and its backing store made that size:
// a new size clears the canvas to black and returns 1.
EM_JS(int, WebFitCanvas, (int* size), {
  const page = Module.pigmentPage;
  HEAP32[size >> 2] = page.deviceWidth;
  HEAP32[(size >> 2) + 1] = page.deviceHeight;
  if (page.canvas.width == page.deviceWidth && page.canvas.height == page.deviceHeight) return 0;
  page.canvas.width = page.deviceWidth;
  page.canvas.height = page.deviceHeight;
  page.context.fillStyle = "#000";
  page.context.fillRect(0, 0, page.deviceWidth, page.deviceHeight);
  return 1;
});

// A point of the page (CSS pixels from the viewport's corner) in the canvas's
// device pixels, from its corner wherever the page has put it; into `at`.
EM_JS(void, WebOnCanvas, (double clientX, double clientY, int* at), {
  const page = Module.pigmentPage;
  const box = page.canvas.getBoundingClientRect();
  const perCss = box.width > 0 ? page.deviceWidth / box.width : devicePixelRatio;
  HEAP32[at >> 2] = Math.floor((clientX - box.left) * perCss);
  HEAP32[(at >> 2) + 1] = Math.floor((clientY - box.top) * perCss);
});

// The colour and facing selected, for the touch controls that show them.
EM_JS(void, WebShowSelection, (int color, int facing), {
  const page = Module.pigmentPage;
  if (page.showSelection) page.showSelection(color, facing);
});

// Puts `height` device rows of RGBA pixels, `width` wide, at (x, y) on the
// canvas. The first frame shows the world is in play: the page marks the time
// and offers its download.
EM_JS(void, WebPutPixels, (const uint8_t* pixels, int width, int height, int x, int y), {
  const page = Module.pigmentPage;
  const bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
  page.context.putImageData(new ImageData(bytes, width, height), x, y);
  if (!page.shownOnce) {
    page.shownOnce = true;
    performance.mark("pigmentburgh-first-frame");
    if (page.firstFrame) page.firstFrame();
  }
});

// Waits for the browser's next frame. A hidden page gets no frames, and a page
// may be hidden while it waits: becoming hidden, or a bound on the wait, ends
// it, so that the game never stalls.
EM_ASYNC_JS(void, WebAwaitFrame, (int boundMillis), {
  const page = Module.pigmentPage;
  await new Promise(resolve => {
    let frame = 0;
    let timer = 0;
    const done = () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      if (page.frameDone == done) page.frameDone = null;
      resolve();
    };
    page.frameDone = done;
    frame = requestAnimationFrame(done);
    timer = setTimeout(done, boundMillis);
  });
  await page.parkWhileHeld();
});

// Waits `millis`, whatever happens meanwhile.
EM_ASYNC_JS(void, WebAwaitTimer, (int millis), {
  const page = Module.pigmentPage;
  await new Promise(resolve => setTimeout(resolve, millis));
  await page.parkWhileHeld();
});

// Waits until an event is queued or `millis` pass. With no time to wait it
// only lets the browser run what is pending (a message, not a timer: a hidden
// page's timers are held back to one a second).
EM_ASYNC_JS(void, WebAwaitEvent, (int millis), {
  const page = Module.pigmentPage;
  await new Promise(resolve => {
    let timer = 0;
    const done = () => {
      clearTimeout(timer);
      if (page.wake == done) page.wake = null;
      resolve();
    };
    page.wake = done;
    if (millis > 0) {
      timer = setTimeout(done, millis);
    } else {
      const channel = new MessageChannel();
      channel.port1.onmessage = done;
      channel.port2.postMessage(0);
    }
  });
  await page.parkWhileHeld();
});

// While the page replaces the world, the game waits and saves nothing.
EM_JS(int, WebHeld, (), { return Module.pigmentPage.held ? 1 : 0; });

// Ends a wait for an event or a frame, as a queued event or hiding does.
EM_JS(void, WebWake, (int frameToo), {
  const page = Module.pigmentPage;
  if (page.wake) page.wake();
  if (frameToo && page.frameDone) page.frameDone();
});

EM_JS(void, WebShowPointer, (int visible), { Module.pigmentPage.canvas.style.cursor = visible ? "default" : "none"; });

EM_JS(int, WebPageHidden, (), { return document.hidden ? 1 : 0; });

// Whether the keyboard is at work in one of the page's own controls (its
// buttons, the file input), where keys are the page's, not the game's.
EM_JS(int, WebControlFocused, (), {
  const element = document.activeElement;
  return element && element != document.body && element != Module.pigmentPage.canvas ? 1 : 0;
});

// The window icon becomes the page's icon, shown on its tab.
EM_JS(void, WebSetIcon, (const uint8_t* pixels, int width, int height), {
  if (typeof OffscreenCanvas != "function") return;
  const image = new OffscreenCanvas(width, height);
  const bytes = new Uint8ClampedArray(HEAPU8.slice(pixels, pixels + width * height * 4));
  image.getContext("2d").putImageData(new ImageData(bytes, width, height), 0, 0);
  image.convertToBlob().then(blob => {
    const link = document.querySelector("link[rel=icon]") || document.head.appendChild(document.createElement("link"));
    link.rel = "icon";
    link.href = URL.createObjectURL(blob);
  });
});

// The page shows what the desktop shows in a message box.
EM_JS(void, WebShowMessage, (const char* text), {
  const message = UTF8ToString(text);
  const page = Module.pigmentPage;
  if (page && page.showMessage) {
    page.showMessage(message);
  } else {
    console.warn(message);
  }
});
// clang-format on

// ---- The queue of what the browser reported --------------------------------------

namespace {

// The longest the game waits for a frame: a page that is visible but gets
// none (covered, say) still runs its steps a few times a second.
constexpr int kFrameBoundMillis = 250;
// How long a frame lasts at the usual 60 a second.
constexpr int kUnchangedFrameMillis = 16;
// How far a finger may wander and still tap, in CSS pixels: a fingertip's
// wobble, well under the size of a touch control.
constexpr double kTapSlopCss = 10;
// A storm of input beyond this many events between two pumps is dropped,
// except what lets go of a key or button, so that nothing stays held.
constexpr size_t kMostQueued = 4096;

struct Tqueued {
  enum Kind {
    kKeyDown,
    kKeyUp,
    kButtonDown,
    kButtonUp,
    kPointer,
    kTouchDown,
    kTouchMove,
    kTouchUp,
    kTouchCancel,
    kControl,
    kActivation,
    kShown
  };
  Kind kind;
  int a = 0;           // key code, button, control or x
  int b = 0;           // auto-repeat, on or y
  int64_t millis = 0;  // when a finger touched or left
};

// The page's touch controls: each a key the keyboard has, hit or held, or
// harvesting by touch.
struct Tcontrol {
  std::string_view name;  // the button's accessible name on the page
  enum Action { kHit, kHold, kHarvest } action;
  int key = 0;
};
constexpr Tcontrol kControls[] = {
    {"Red", Tcontrol::kHit, kColorKeys[0].first},
    {"Green", Tcontrol::kHit, kColorKeys[1].first},
    {"Blue", Tcontrol::kHit, kColorKeys[2].first},
    {"Extractor", Tcontrol::kHit, kFacingKeys[kFacingExtractor].first},
    {"Up", Tcontrol::kHit, kFacingKeys[kFacingUp].first},
    {"Right", Tcontrol::kHit, kFacingKeys[kFacingRight].first},
    {"Down", Tcontrol::kHit, kFacingKeys[kFacingDown].first},
    {"Left", Tcontrol::kHit, kFacingKeys[kFacingLeft].first},
    {"Sell", Tcontrol::kHit, kKeySell},
    {"Help", Tcontrol::kHit, kKeyHelp},
    {"Upgrade all", Tcontrol::kHold, kKeyRepeatUpgrade},
    {"Harvest", Tcontrol::kHarvest},
};

std::vector<Tqueued> queue;
bool windowOpen = false;
bool pictureLost = true;
bool waitingHere = false;                 // the game waits in one of the waits below, between two steps
int pageWidth = 0, pageHeight = 0;        // the canvas in device pixels
bool mouseLast = false;                   // the mouse, not a finger, put the pointer where it is
double lastClientX = 0, lastClientY = 0;  // the mouse in CSS pixels, for mapping anew after a resize
int buttonsHeld = 0;                      // of the game's buttons, pressed over the canvas
int fingerOnField = -1;                   // the touch that works the field, if any
bool upgradeAllHeld = false;              // the control holds its key down
std::vector<uint8_t> pixelsOut;           // the rows shown, enlarged, RGBA
std::vector<Tpixel> rgba;                 // the rows shown, in the page's byte order

void Queue(Tqueued event) {
  const bool letsGo = event.kind == Tqueued::kKeyUp || event.kind == Tqueued::kButtonUp ||
                      event.kind == Tqueued::kTouchUp || event.kind == Tqueued::kTouchCancel ||
                      event.kind == Tqueued::kActivation || event.kind == Tqueued::kShown;
  // The pointer's last place is all that matters of a stream of moves. A
  // finger's moves are kept, each: the pointer follows it only once it has
  // gone past a fingertip's wobble, and that is told by the moves in turn.
  if (event.kind == Tqueued::kPointer && !queue.empty() && queue.back().kind == Tqueued::kPointer) {
    queue.back() = event;
  } else if (queue.size() < kMostQueued || letsGo) {
    queue.push_back(event);
  }
  WebWake(0);
}

int TranslateKey(const EmscriptenKeyboardEvent& key) {
  return GameKeyCode(key.key, key.code, &TkeyName::page);
}

// With Ctrl, Alt or Meta a key is the browser's (reload, new tab, find):
// the game neither sees it nor keeps it from the browser.
bool BrowserShortcut(const EmscriptenKeyboardEvent& key) { return key.ctrlKey || key.altKey || key.metaKey; }

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* key, void*) {
  const int code = TranslateKey(*key);
  if (code == 0) return EM_FALSE;
  if (type == EMSCRIPTEN_EVENT_KEYUP) {
    Queue({Tqueued::kKeyUp, code});
    return EM_FALSE;
  }
  if (BrowserShortcut(*key) || WebControlFocused()) return EM_FALSE;
  Queue({Tqueued::kKeyDown, code, key->repeat ? 1 : 0});
  // The keys the game acts on must not scroll or otherwise act on the page.
  return IsGameKey(code) ? EM_TRUE : EM_FALSE;
}

int GameButton(unsigned short browserButton) {
  switch (browserButton) {
    case 0: return kButtonLeft;
    case 1: return kButtonMiddle;
    case 2: return kButtonRight;
    default: return 0;
  }
}

TwindowPoint OnCanvas(double clientX, double clientY) {
  int at[2] = {0, 0};
  WebOnCanvas(clientX, clientY, at);
  return {at[0], at[1]};
}

void QueuePointer(double clientX, double clientY) {
  const TwindowPoint at = OnCanvas(clientX, clientY);
  Queue({Tqueued::kPointer, at.x, at.y});
  mouseLast = true;
  lastClientX = clientX;
  lastClientY = clientY;
}

// Every move and press of the mouse reaches the game, in the canvas's pixels:
// whether it is over the game or beside it is the view's to tell. A release
// is the game's where the press was.
EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* mouse, void*) {
  const int button = GameButton(mouse->button);
  const int bit = 1 << button;
  switch (type) {
    case EMSCRIPTEN_EVENT_MOUSEDOWN:
      if (button == 0) return EM_FALSE;
      QueuePointer(mouse->clientX, mouse->clientY);
      Queue({Tqueued::kButtonDown, button});
      buttonsHeld |= bit;
      break;
    case EMSCRIPTEN_EVENT_MOUSEUP:
      if (button == 0 || (buttonsHeld & bit) == 0) return EM_FALSE;
      buttonsHeld &= ~bit;
      QueuePointer(mouse->clientX, mouse->clientY);
      Queue({Tqueued::kButtonUp, button});
      break;
    case EMSCRIPTEN_EVENT_MOUSEMOVE: QueuePointer(mouse->clientX, mouse->clientY); break;
    default: return EM_FALSE;
  }
  return EM_FALSE;
}

// The first finger on the field works it as a touchpad (services/touch.h);
// others are ignored until it leaves. Taken from the page, a touch makes no
// mouse events, scrolls, zooms or menus of its own.
EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* touch, void*) {
  for (int i = 0; i < touch->numTouches; ++i) {
    const EmscriptenTouchPoint& point = touch->touches[i];
    if (!point.isChanged) continue;
    if (type == EMSCRIPTEN_EVENT_TOUCHSTART && fingerOnField < 0) {
      fingerOnField = point.identifier;
      const TwindowPoint at = OnCanvas(point.clientX, point.clientY);
      Queue({Tqueued::kTouchDown, at.x, at.y, SysMillis()});
      continue;
    }
    if (point.identifier != fingerOnField) continue;
    const TwindowPoint at = OnCanvas(point.clientX, point.clientY);
    switch (type) {
      case EMSCRIPTEN_EVENT_TOUCHMOVE: Queue({Tqueued::kTouchMove, at.x, at.y}); break;
      case EMSCRIPTEN_EVENT_TOUCHEND:
        fingerOnField = -1;
        Queue({Tqueued::kTouchUp, at.x, at.y, SysMillis()});
        break;
      case EMSCRIPTEN_EVENT_TOUCHCANCEL:
        fingerOnField = -1;
        Queue({Tqueued::kTouchCancel});
        break;
      default: break;
    }
  }
  return EM_TRUE;
}

// Leaving the page for another window or tab, or coming back to it, drops
// every press: keys pressed elsewhere must not act here.
EM_BOOL OnFocus(int, const EmscriptenFocusEvent*, void*) {
  buttonsHeld = 0;
  if (fingerOnField >= 0) Queue({Tqueued::kTouchCancel});
  fingerOnField = -1;
  Queue({Tqueued::kActivation});
  return EM_FALSE;
}

// A hidden page may be closed at any moment with no word to the game, so the
// world is saved now, from here, where the game waits for a frame or an event:
// between two steps, where the world is whole. Waiting anywhere else, it is
// saving the world already (storing it in the page's storage), or has none
// yet; and while the page replaces the world, nothing may be saved over it.
EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* visibility, void*) {
  if (visibility->hidden) {
    const TpageCall fromTheBrowser;
    if (waitingHere && WebHeld() == 0) SaveUrgently();
    WebWake(1);
  } else {
    Queue({Tqueued::kShown});
  }
  return EM_FALSE;
}

void Listen(bool on) {
  const auto key = on ? OnKey : nullptr;
  const auto mouse = on ? OnMouse : nullptr;
  const auto focus = on ? OnFocus : nullptr;
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, key);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, key);
  emscripten_set_mousedown_callback("canvas", nullptr, EM_TRUE, mouse);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, mouse);
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, mouse);
  const auto touch = on ? OnTouch : nullptr;
  emscripten_set_touchstart_callback("canvas", nullptr, EM_TRUE, touch);
  emscripten_set_touchmove_callback("canvas", nullptr, EM_TRUE, touch);
  emscripten_set_touchend_callback("canvas", nullptr, EM_TRUE, touch);
  emscripten_set_touchcancel_callback("canvas", nullptr, EM_TRUE, touch);
  // The page's own focus, not its elements': theirs would reach a capturing
  // listener, and a click that focuses the canvas would drop itself.
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, focus);
  emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, focus);
  emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, on ? OnVisibility : nullptr);
}

// Follows the page's size: the largest whole scale that fits, centred. The
// pointer, which has not moved, is mapped anew onto the game's new place:
// where the mouse is, or the same place in the game where a finger left it.
void FollowPage(bool anew = false) {
  int size[2] = {0, 0};
  if (WebFitCanvas(size) == 0 && size[0] == pageWidth && size[1] == pageHeight && !anew) return;
  pageWidth = size[0];
  pageHeight = size[1];
  const TcanvasView was = CanvasView();
  // The page is the game's whole display: it is shown as in full screen.
  SetCanvasView(FittingView(pageWidth, pageHeight));
  const TcanvasView& view = CanvasView();
  SetTapSlop(OnCanvas(kTapSlopCss, 0).x - OnCanvas(0, 0).x);
  pictureLost = true;
  if (mouseLast) {
    const TwindowPoint at = OnCanvas(lastClientX, lastClientY);
    FeedPointer(at.x, at.y);
  } else {
    const TwindowPoint at = FedPointer();
    FeedPointer(view.origin.x + at.x * view.scale / was.scale, view.origin.y + at.y * view.scale / was.scale);
  }
}

// What the page's touch controls ask for, as the keys ask it.
void RunControl(const Tcontrol& control, bool on) {
  switch (control.action) {
    case Tcontrol::kHit:
      FeedKeyDown(control.key, false);
      FeedKeyUp(control.key);
      break;
    case Tcontrol::kHold:
      upgradeAllHeld = on;
      on ? FeedKeyDown(control.key, false) : FeedKeyUp(control.key);
      break;
    case Tcontrol::kHarvest: SetTouchHarvest(on); break;
  }
}

// A pixel of the canvas (0xAARRGGBB) in the byte order of the page's images:
// red, green, blue, alpha.
uint32_t PageOrder(Tpixel p) { return (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16); }

// The canvas's rows in the page's byte order (red first), enlarged into as
// many device rows and put in the game's area on the canvas. Only those rows
// are enlarged: the pointer moving costs a few rows, not the screen.
void ShowRows(const Tpixel* pixels, TrowSpan rows) {
  const TcanvasView& view = CanvasView();
  const int block = view.scale;
  const int width = std::min(kCanvasWidth * block, pageWidth - view.origin.x);
  const int top = rows.first * block;
  const int height = std::min(rows.count * block, pageHeight - view.origin.y - top);
  if (width <= 0 || height <= 0) return;
  rgba.resize(static_cast<size_t>(kCanvasWidth) * static_cast<size_t>(rows.count));
  const Tpixel* source = pixels + static_cast<ptrdiff_t>(rows.first) * kCanvasWidth;
  std::transform(source, source + rgba.size(), rgba.begin(), PageOrder);
  pixelsOut.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  EnlargeRows(rgba.data(), {0, rows.count}, block,
              {reinterpret_cast<uint32_t*>(pixelsOut.data()), width, height, width});
  WebPutPixels(pixelsOut.data(), width, height, view.origin.x, view.origin.y + top);
}

// The touch controls show the selection as it changes, whatever changed it.
void ShowSelection() {
  static int shownColor = -1, shownFacing = -1;
  if (selColor == shownColor && selFacing == shownFacing) return;
  shownColor = selColor;
  shownFacing = selFacing;
  WebShowSelection(selColor, selFacing);
}

// The browser has its turn while the game waits here. The wait is called
// directly (a template, not a pointer): the game's stack is put away and
// brought back only along direct calls.
template <void (*kWait)(int)>
void Wait(int millis) {
  waitingHere = true;
  kWait(millis);
  waitingHere = false;
}

}  // namespace

// ---- platform.h ---------------------------------------------------------------------

TscreenRect DisplayBounds() {
  if (windowOpen) FollowPage();
  return {0, 0, pageWidth, pageHeight};
}

TscreenRect DisplayUsableBounds() { return DisplayBounds(); }

// The page is the game's whole display, and full screen is the browser's own
// (its F11, which the game leaves to it): the game never asks for it here.
TscreenRect WindowDisplayBounds() { return DisplayBounds(); }

bool SetFullScreen(bool on) {
  if (on) WriteStderrLine("full screen is the browser's own here: its F11 or its menu");
  return !on;
}

// The page keeps the title it has; the game's notices are in the page.
void SetWindowTitle(const char*) {}

bool OpenGameWindow(TscreenRect, const char* title) {
  if (WebAttachCanvas(title) == 0) {
    WriteStderrLine("the page has no canvas to draw on");
    return false;
  }
  windowOpen = true;
  queue.clear();
  pictureLost = true;
  Listen(true);
  FollowPage();
  return true;
}

void CloseGameWindow() {
  if (!windowOpen) return;
  Listen(false);
  windowOpen = false;
}

void SetWindowIcon(const uint32_t* pixels, int width, int height) {
  if (!windowOpen || width <= 0 || height <= 0) return;
  std::vector<uint32_t> icon(pixels, pixels + static_cast<ptrdiff_t>(width) * height);
  std::transform(icon.begin(), icon.end(), icon.begin(), PageOrder);
  WebSetIcon(reinterpret_cast<const uint8_t*>(icon.data()), width, height);
}

TframeSize AwaitWindowFrame() { return {}; }

// The page, not the game, decides the size: the view is the page's, whatever
// the placement of a desktop window made of it.
void PlaceGameWindow(TscreenRect) {
  if (windowOpen) FollowPage(true);
}

void PumpPlatform() {
  if (!windowOpen) return;
  FollowPage();
  // Feeding may not queue more: the callbacks run only while the game waits.
  for (const Tqueued& event : queue) {
    switch (event.kind) {
      case Tqueued::kKeyDown: FeedKeyDown(event.a, event.b != 0); break;
      case Tqueued::kKeyUp: FeedKeyUp(event.a); break;
      case Tqueued::kButtonDown: FeedButtonDown(event.a); break;
      case Tqueued::kButtonUp: FeedButtonUp(event.a); break;
      case Tqueued::kPointer: FeedPointer(event.a, event.b); break;
      case Tqueued::kTouchDown: FeedTouchDown(event.a, event.b, event.millis); break;
      case Tqueued::kTouchMove: FeedTouchMove(event.a, event.b); break;
      case Tqueued::kTouchUp:
        FeedTouchMove(event.a, event.b);
        FeedTouchUp(event.millis);
        break;
      case Tqueued::kTouchCancel: FeedTouchCancel(); break;
      case Tqueued::kControl: RunControl(kControls[event.a], event.b != 0); break;
      case Tqueued::kActivation:
        FeedActivationChange();
        // The control holds its key through the page's comings and goings.
        if (upgradeAllHeld) FeedKeyDown(kKeyRepeatUpgrade, false);
        break;
      case Tqueued::kShown: pictureLost = true; break;
    }
  }
  queue.clear();
}

void PresentCanvas(const Tpixel* pixels, TrowSpan changed, bool vsync) {
  if (!windowOpen) return;
  if (!WindowVisible()) {  // a frame nobody sees is not drawn, nor waited for
    pictureLost = true;
    return;
  }
  FollowPage();
  const TrowSpan rows = pictureLost ? TrowSpan{0, kCanvasHeight} : changed;
  pictureLost = false;
  ShowSelection();
  if (rows.count > 0) {
    ShowRows(pixels, rows);
    if (vsync) Wait<WebAwaitFrame>(kFrameBoundMillis);
  } else if (vsync) {
    // Nothing new to show: asking the browser for a frame would have it
    // compose one for nothing. The game waits as long as a frame lasts.
    Wait<WebAwaitTimer>(kUnchangedFrameMillis);
  }
}

int64_t PlatformMillis() { return SysMillis(); }

void SetSystemPointerVisible(bool visible) {
  if (windowOpen) WebShowPointer(visible ? 1 : 0);
}

bool WindowVisible() { return windowOpen && WebPageHidden() == 0; }

// What is already queued is fed at once, and then the wait ends: the browser
// has had its turn since. Otherwise the browser runs until an event or the
// timeout.
void WaitForPlatformEvent(int timeoutMillis) {
  if (!windowOpen) return;
  if (queue.empty()) Wait<WebAwaitEvent>(std::max(timeoutMillis, 0));
  PumpPlatform();
}

void IdleUntilInput(int boundMillis) {
  if (windowOpen && queue.empty()) Wait<WebAwaitEvent>(std::max(boundMillis, 0));
}

std::string ExecutableDirectory() { return SysExecutableFolder(); }

std::string PicturesDirectory() { return SysPicturesFolder(); }

void ShowMessageBox(const char* text) { WebShowMessage(text); }

// ---- What the page calls ------------------------------------------------------------

// A touch control pressed (on: 1) or, for one that is a mode, let go (on: 0),
// by its name on the page; queued with every other input. False for a name
// the game does not know.
extern "C" EMSCRIPTEN_KEEPALIVE int PigmentControl(const char* name, int on) {
  const std::string_view wanted(name);
  for (const Tcontrol& control : kControls) {
    if (control.name != wanted) continue;
    Queue({Tqueued::kControl, static_cast<int>(&control - kControls), on != 0 ? 1 : 0});
    return 1;
  }
  return 0;
}
