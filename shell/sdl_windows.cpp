// The SDL platform on Windows: a logout or a shutdown is told to the game's
// window (WM_QUERYENDSESSION, then WM_ENDSESSION), which SDL does not report.
// The process may be ended as soon as the window has answered WM_ENDSESSION,
// so the world is saved before it answers, and the game ends as at any end of
// the session (an application closed for an update is expected to go itself). The window procedure SDL gave
// the window is wrapped: every other message goes on to SDL as before.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <SDL_syswm.h>
#include <windows.h>

#include "services/session_end.h"
#include "shell/sdl_native.h"

namespace {

WNDPROC sdlProcedure = nullptr;
HWND watchedWindow = nullptr;

LRESULT CALLBACK WatchSessionEnd(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // The game never stands in the way of a logout: it saves when it comes.
    case WM_QUERYENDSESSION: return TRUE;
    // Alt+Enter is the game's (full screen): the system would look for a menu
    // the window does not have and beep. Alt with other keys stays the system's.
    case WM_SYSCHAR:
      if (wParam == '\r') return 0;
      return CallWindowProcW(sdlProcedure, window, message, wParam, lParam);
    case WM_ENDSESSION:
      // FALSE: the logout was called off, and play goes on.
      if (wParam != FALSE) SessionEndsNow();
      return 0;
    default: return CallWindowProcW(sdlProcedure, window, message, wParam, lParam);
  }
}

}  // namespace

void WatchNativeWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WINDOWS) return;
  HWND handle = info.info.win.window;
  if (handle == watchedWindow) return;
  const LONG_PTR previous =
      SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchSessionEnd));
  if (previous == 0) return;
  sdlProcedure = reinterpret_cast<WNDPROC>(previous);
  watchedWindow = handle;
}
