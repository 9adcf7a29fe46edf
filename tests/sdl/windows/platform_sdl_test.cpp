// The SDL platform on Windows: a logout told to the game's window saves the
// world before the window answers, and every other message still reaches SDL.
// It needs the real window system, not SDL's dummy driver: under Wine, a
// display.
#include <SDL.h>
#include <SDL_syswm.h>
#include <gtest/gtest.h>
#include <windows.h>

#include "services/platform.h"
#include "services/services.h"
#include "services/session_end.h"

namespace {

int urgentSaves = 0;

void LetClockMove() {
  const int64_t start = PlatformMillis();
  while (PlatformMillis() == start) SDL_Delay(1);
}

TEST(SdlWindows, ALogoutToldToTheWindowSavesBeforeItIsAnswered) {
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "windows", SDL_HINT_OVERRIDE);
  testing::internal::CaptureStderr();
  const bool opened = OpenGameWindow({0, 0, kCanvasWidth, kCanvasHeight}, "PIGMENTBURGH");
  testing::internal::GetCapturedStderr();
  if (!opened) {
    CloseGameWindow();  // forgets the driver asked for, for the tests after this one
    GTEST_SKIP() << "no window could be opened on this system's own driver";
  }
  SDL_Window* window = SDL_GetWindowFromID(1);
  for (Uint32 id = 2; window == nullptr && id < 64; ++id) window = SDL_GetWindowFromID(id);
  ASSERT_NE(window, nullptr);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_EQ(SDL_GetWindowWMInfo(window, &info), SDL_TRUE);
  HWND handle = info.info.win.window;

  urgentSaves = 0;
  SetUrgentSave([] { ++urgentSaves; });
  EXPECT_EQ(SendMessageW(handle, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE) << "the logout was refused";
  EXPECT_EQ(urgentSaves, 0);
  SendMessageW(handle, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);  // called off
  EXPECT_EQ(urgentSaves, 0);
  SendMessageW(handle, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  EXPECT_EQ(urgentSaves, 1) << "the world was not saved before the window answered";

  // The close box still reaches the game through SDL.
  PumpPlatform();
  TakeCloseRequest();
  PostMessageW(handle, WM_CLOSE, 0, 0);
  LetClockMove();
  EXPECT_TRUE(TakeCloseRequest());
  SetUrgentSave(nullptr);
  CloseGameWindow();
}

}  // namespace
