// The SDL platform on Linux: the end signals stay the game's own, a driver
// that shows nothing is refused, the executable's folder, a message box with no display, and the clock that
// counts a suspension; F2 leaves a picture in the desktop's pictures folder.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "services/platform.h"
#include "services/screenshot.h"
#include "services/services.h"
#include "system/system.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

// Built with AddressSanitizer, and so with its leak checker (g++ and clang
// tell it differently).
#if defined(__SANITIZE_ADDRESS__)
#define PIGMENT_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PIGMENT_LEAK_CHECKED 1
#endif
#endif
#ifndef PIGMENT_LEAK_CHECKED
#define PIGMENT_LEAK_CHECKED 0
#endif

namespace {

constexpr const char* kTitle = "PIGMENTBURGH";

// The input service pumps at most once per millisecond of the clock; let the
// clock move on so the next query sees what came.
void LetClockMove() {
  const int64_t start = PlatformMillis();
  while (PlatformMillis() == start) SDL_Delay(1);
}

TEST(SdlLinux, EndSignalsAreTheGamesOwnAndNoCloseRequest) {
  ASSERT_TRUE(OpenGameWindow({0, 0, kCanvasWidth, kCanvasHeight}, kTitle));
  // SDL leaves them alone: a close request would only leave the help screen.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction current {};
    ASSERT_EQ(sigaction(signal, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL) << strsignal(signal);
  }
  SysCatchEndNotices();
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    SysForgetEndNotices();
    ASSERT_EQ(std::raise(signal), 0);
    LetClockMove();
    EXPECT_FALSE(TakeCloseRequest());
    EXPECT_EQ(SysEndNotice(), signal);
  }
  CloseGameWindow();
}

// Without a display SDL may start a driver that shows nothing. The game must
// refuse it unless the player asked for it by name.
TEST(SdlStartUp, RefusesADriverThatShowsNothingUnlessAskedFor) {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  ASSERT_NE(asked, nullptr) << "the SDL-layer tests run with SDL_VIDEODRIVER=dummy";
  const std::string keep = asked;

  unsetenv("SDL_VIDEODRIVER");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");  // the driver still starts, but nobody asked for it
  testing::internal::CaptureStderr();
  const bool opened = OpenGameWindow({0, 0, kCanvasWidth, kCanvasHeight}, kTitle);
  const std::string message = testing::internal::GetCapturedStderr();
  CloseGameWindow();
  SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  setenv("SDL_VIDEODRIVER", keep.c_str(), 1);

  EXPECT_FALSE(opened);
  EXPECT_NE(message.find("dummy"), std::string::npos) << message;
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;

  // The offscreen driver probes the system's graphics libraries, which leak
  // on their own; under the leak checker only the dummy driver is asked for.
#if PIGMENT_LEAK_CHECKED
  const std::initializer_list<const char*> requests = {"dummy"};
#else
  const std::initializer_list<const char*> requests = {"dummy", "nosuchdriver,offscreen", "OFFSCREEN"};
#endif
  for (const char* request : requests) {
    SCOPED_TRACE(request);
    setenv("SDL_VIDEODRIVER", request, 1);
    EXPECT_TRUE(OpenGameWindow({0, 0, kCanvasWidth, kCanvasHeight}, kTitle));
    CloseGameWindow();
  }
  setenv("SDL_VIDEODRIVER", keep.c_str(), 1);
}

// The save is found beside the executable, whichever directory the game was
// started from.
TEST(SdlStartUp, FindsTheExecutablesFolder) {
  std::error_code unknown;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", unknown);
  ASSERT_FALSE(unknown) << unknown.message();
  EXPECT_EQ(std::filesystem::path(ExecutableDirectory()), executable.parent_path());
}

// A message for a player with no display to show it on is left on standard
// error alone: the box must not hold up or stop the game.
TEST(SdlStartUp, AMessageBoxWithNowhereToShowReturns) {
  std::vector<std::pair<std::string, std::string>> kept;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (const char* value = std::getenv(name)) kept.emplace_back(name, value);
    unsetenv(name);
  }
  ShowMessageBox("nowhere to show this");
  for (const auto& [name, value] : kept) setenv(name.c_str(), value.c_str(), 1);
}

// ---- The clock ------------------------------------------------------------------

int64_t Millis(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

// How far `read` runs ahead of the monotonic clock, as the range the two reads
// of the monotonic clock around it allow (the process may be held up between).
struct Tlead {
  int64_t low = -1;
  int64_t high = -1;
};
template <typename Tread>
Tlead LeadOver(Tread read) {
  const int64_t before = Millis(CLOCK_MONOTONIC);
  const int64_t millis = read();
  const int64_t after = Millis(CLOCK_MONOTONIC);
  return {millis - after, millis - before};
}

// How far PlatformMillis runs ahead of the monotonic clock on a machine that
// was suspended for `seconds` more than this one: read in a child whose time
// namespace has a boot-time clock that much ahead, as waking from a
// suspension leaves it. low is -1 where no time namespace can be had (it
// needs privileges).
Tlead LeadAfterSuspension(int seconds) {
  int channel[2];
  if (pipe(channel) != 0) return {};
  const pid_t outer = fork();
  if (outer == 0) {
    // The namespace is entered by the children of whoever made it, so the
    // test process itself keeps its clocks.
    Tlead lead;
    const int offsets = unshare(CLONE_NEWTIME) == 0 ? open("/proc/self/timens_offsets", O_WRONLY) : -1;
    if (offsets >= 0 && dprintf(offsets, "boottime %d 0\n", seconds) > 0 && close(offsets) == 0) {
      const pid_t inner = fork();
      if (inner == 0) {
        lead = LeadOver(PlatformMillis);
        _exit(write(channel[1], &lead, sizeof lead) == sizeof lead ? 0 : 1);
      }
      if (inner > 0 && waitpid(inner, nullptr, 0) == inner) _exit(0);
    }
    _exit(write(channel[1], &lead, sizeof lead) == sizeof lead ? 0 : 1);
  }
  close(channel[1]);
  Tlead lead;
  if (outer < 0 || read(channel[0], &lead, sizeof lead) != sizeof lead) lead = {};
  close(channel[0]);
  if (outer > 0) waitpid(outer, nullptr, 0);
  return lead;
}

TEST(SdlClock, CountsTheTimeTheMachineWasSuspended) {
  constexpr int64_t kNight = 10 * 3600 * 1000;
  // This machine may have slept before: its own boot-time clock is ahead by that.
  const Tlead slept = LeadOver([] { return Millis(CLOCK_BOOTTIME); });
  const Tlead lead = LeadAfterSuspension(static_cast<int>(kNight / 1000));
  if (lead.low < 0) GTEST_SKIP() << "this system gives no time namespace to make a suspended machine in";
  // Whole milliseconds are read, so each bound may be one off.
  EXPECT_LE(lead.low - 1, slept.high + kNight) << "the clock ran ahead of the suspension";
  EXPECT_GE(lead.high + 1, slept.low + kNight) << "the clock stood still while the machine was suspended";
}

// F2 as SDL reports it: never the game's, a picture in the desktop's
// pictures folder (here in a home of the test's own), and the title says so.
class SdlScreenshot : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    environment_.Set("HOME", (dir() / "home").string());
    environment_.Unset("XDG_CONFIG_HOME");
    environment_.Unset("XDG_PICTURES_DIR");
  }
  void TearDown() override {
    CloseGameWindow();
    ResetInput();
    ResetScreenshots();
    TempDirTest::TearDown();
  }
  TkeptEnvironment environment_;
};

SDL_Event F2(Uint32 type) {
  SDL_Event e{};
  e.type = type;
  e.key.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = SDLK_F2;
  e.key.keysym.scancode = SDL_SCANCODE_F2;
  return e;
}

TEST_F(SdlScreenshot, F2LeavesAPictureInThePicturesFolder) {
  ASSERT_TRUE(OpenGameWindow({0, 0, kCanvasWidth, kCanvasHeight}, kTitle));
  PumpPlatform();
  ResetInput();
  for (SDL_Event e : {F2(SDL_KEYDOWN), F2(SDL_KEYUP)}) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  LetClockMove();
  for (int code = 0; code < kKeyCodeCount; ++code) EXPECT_EQ(KeyHits(code), 0) << code;
  const std::filesystem::path shots = dir() / "home/Pictures/PIGMENTBURGH";
  ASSERT_TRUE(std::filesystem::is_directory(shots));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shots), std::filesystem::directory_iterator()),
            1);
  SDL_Window* window = SDL_GetWindowFromID(1);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(std::string(SDL_GetWindowTitle(window)).rfind("PIGMENTBURGH - screenshot saved as ", 0), 0u)
      << SDL_GetWindowTitle(window);
}

}  // namespace
