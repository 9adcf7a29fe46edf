// Tells the game that the session ends, as Windows does at a logout or a
// shutdown: WM_QUERYENDSESSION to each of the game's top-level windows, then
// WM_ENDSESSION, and then the game's process is ended, whether or not it has
// finished by itself. With --close-app it asks as an installer closing the
// programs in its way does, and leaves the game to end by itself. For the
// Windows layer of the tests (tests/windows/run.sh). Prints what each window
// answered; exits 2 when no window of the game is found.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

// SDL's window class, and the game's title.
constexpr const wchar_t* kGameClass = L"SDL_app";
constexpr const wchar_t* kGameTitle = L"PIGMENTBURGH";
constexpr UINT kAnswerMillis = 5000;

BOOL CALLBACK CollectGameWindow(HWND window, LPARAM found) {
  wchar_t name[64] = {}, title[64] = {};
  GetClassNameW(window, name, 64);
  GetWindowTextW(window, title, 64);
  if (lstrcmpW(name, kGameClass) == 0 && lstrcmpW(title, kGameTitle) == 0)
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  const bool closeApp = argc > 1 && lstrcmpA(argv[1], "--close-app") == 0;
  const LPARAM reason = closeApp ? ENDSESSION_CLOSEAPP : ENDSESSION_LOGOFF;
  std::vector<HWND> windows;
  EnumWindows(CollectGameWindow, reinterpret_cast<LPARAM>(&windows));
  if (windows.empty()) {
    std::puts("no window of the game");
    return 2;
  }
  for (HWND window : windows) {
    DWORD_PTR answer = 0;
    const LRESULT sent =
        SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, reason, SMTO_NORMAL, kAnswerMillis, &answer);
    std::printf("WM_QUERYENDSESSION: %s\n", sent == 0 ? "no answer" : answer != 0 ? "may end" : "refused");
  }
  for (HWND window : windows) {
    DWORD_PTR answer = 0;
    const LRESULT sent =
        SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, reason, SMTO_NORMAL, kAnswerMillis, &answer);
    std::printf("WM_ENDSESSION: %s\n", sent == 0 ? "no answer" : "answered");
  }
  if (closeApp) return 0;
  // The session is over: Windows ends what is left of the process.
  DWORD processId = 0;
  GetWindowThreadProcessId(windows.front(), &processId);
  if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId)) {
    TerminateProcess(process, 1);
    WaitForSingleObject(process, kAnswerMillis);
    CloseHandle(process);
    std::puts("process ended");
  }
  return 0;
}
