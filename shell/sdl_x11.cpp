// The SDL platform on X11: when the connection to the X display breaks, Xlib
// calls its I/O error handler and then, by default, ends the process, and the
// world would be lost. Here the handler only notes the loss, and the exit
// handler returns, so Xlib marks the connection dead and every later call on
// it returns at once. The game then saves at the next step, with no command
// half done, and ends. That needs Xlib's exit handler (libX11 1.7 and later);
// without it Xlib's own ending stays, and only the autosaves keep the world.
#include <SDL_syswm.h>

#include "services/services.h"
#include "shell/sdl_native.h"

#if defined(SDL_VIDEO_DRIVER_X11) && PIGMENT_X_EXIT_HANDLER
namespace {

int NoteLostDisplay(Display*) {
  FeedDisplayLost();
  return 0;
}

// Events Xlib read before the connection broke are still queued, and SDL goes
// on handling them within the same pump, asking the dead server about them
// (the name of a property that changed) and stumbling over the empty answer.
// They are dropped here: on a dead connection XSync sends nothing and only
// empties the queue.
void CarryOnWithoutDisplay(Display* display, void*) { XSync(display, True); }

}  // namespace

void WatchNativeWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  XSetIOErrorHandler(NoteLostDisplay);
  XSetIOErrorExitHandler(info.info.x11.display, CarryOnWithoutDisplay, nullptr);
}
#else
void WatchNativeWindow(SDL_Window*) {}
#endif
