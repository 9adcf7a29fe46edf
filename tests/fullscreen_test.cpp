// Full screen on the scripted platform: the scale and place of the canvas on
// displays of every shape, clicks landing on the cells drawn under the
// pointer, the desktop's keys kept from the game, the choice kept for the
// next start, and the ways a session ends working as they do in a window.
#include "services/fullscreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "game/commands.h"
#include "game/world.h"
#include "services/settings.h"
#include "services/view.h"
#include "shell/game.h"
#include "tests/support/save_files.h"
#include "tests/support/script.h"
#include "tests/support/temp_dir.h"
#include "tests/support/view_print.h"

namespace {

namespace fs = std::filesystem;

constexpr Tpixel kFieldGrey = PackPixel(128, 128, 128);
constexpr int kWindowScale = 3;  // the 1920x1080 display the scripted platform starts with

// Each game runs in a folder of its own, where its settings and its pictures
// go too, and starts from an empty world with money to buy with.
class FullScreen : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    script::Reset();
    money[0] = 1000;
    ASSERT_TRUE(SaveGame());
  }
  void TearDown() override {
    script::Reset();
    TempDirTest::TearDown();
  }

  // The scripted platform as at start-up, on `display`, the help screen left
  // at 10 ms, every frame's view noted.
  void Start(TscreenRect display = {0, 0, 1920, 1080}) {
    script::Reset();
    script::SetDisplay(display, display);
    script::SetFrameLimit(2000);
    script::KeyPress(10, kKeyEnter);
    views_.clear();
    script::OnPresent([this](int) { views_.push_back(CanvasView()); });
  }
  int Run(std::string* errors = nullptr) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = RunGame();
    const std::string said = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    if (errors != nullptr) *errors = said;
    return status;
  }

  std::vector<TcanvasView> views_;
};

// The window pixel at the middle of cell (x, y) in `view`.
std::pair<int, int> CellMiddle(TcanvasView view, int x, int y) {
  return {view.origin.x + (8 * x + 4) * view.scale, view.origin.y + (8 * y + 4) * view.scale};
}

std::vector<std::pair<int, int>> BoughtCells() {
  std::vector<std::pair<int, int>> cells;
  for (const Tgenerator& g : generators) cells.emplace_back(g.x, g.y);
  return cells;
}

TEST_F(FullScreen, ClicksLandOnTheCellsDrawnUnderThePointerAndTheWindowComesBack) {
  struct Tcase {
    const char* what;
    TscreenRect primary;
    std::optional<TscreenRect> windowOn;  // the display the window was moved to
    TcanvasView view;
  };
  const Tcase cases[] = {
      {"full HD", {0, 0, 1920, 1080}, std::nullopt, {4, {0, 0}, true}},
      {"a 1440p display", {0, 0, 2560, 1440}, std::nullopt, {5, {80, 45}, true}},
      {"a small laptop", {0, 0, 1366, 768}, std::nullopt, {2, {203, 114}, true}},
      {"a second display, right of full HD",
       {0, 0, 1920, 1080},
       TscreenRect{1920, 0, 2560, 1440},
       {5, {80, 45}, true}},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.primary);
    if (c.windowOn) script::SetWindowDisplay(*c.windowOn);
    script::KeyPress(50, kKeyF11);
    const auto [fx, fy] = CellMiddle(c.view, 7, 9);
    script::Move(100, fx, fy);
    script::Click(110, kButtonLeft);
    script::KeyPress(150, kKeyF11);
    std::optional<TcanvasView> window;
    script::OnPump([&] {
      if (script::Now() >= 250 && !window) window = CanvasView();
    });
    script::Close(400);
    ASSERT_EQ(Run(), 0);
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->origin.x, 0);
    EXPECT_EQ(window->origin.y, 0);
    // Back in the window at its own scale: its pixels are cells again.
    ASSERT_EQ(script::FullScreenChanges(), (std::vector<bool>{true, false}));
    EXPECT_GT(std::count(views_.begin(), views_.end(), c.view), 0) << "no frame in full screen";
    EXPECT_EQ(views_.front(), (TcanvasView{window->scale, {0, 0}}));
    EXPECT_EQ(views_.back(), views_.front());
    EXPECT_EQ(BoughtCells(), (std::vector<std::pair<int, int>>{{7, 9}}));
  }
}

// The same clicks in the window after full screen: its scale is back.
TEST_F(FullScreen, LeavingGivesTheWindowItsOwnScaleBack) {
  Start();
  script::KeyPress(50, kKeyF11);
  script::KeyPress(100, kKeyF11);
  const auto [wx, wy] = CellMiddle({kWindowScale, {0, 0}}, 12, 4);
  script::Move(150, wx, wy);
  script::Click(160, kButtonLeft);
  script::Close(300);
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(BoughtCells(), (std::vector<std::pair<int, int>>{{12, 4}}));
  EXPECT_EQ(CanvasView().scale, kWindowScale);
}

// The black around the canvas is to the game what the desktop around its
// window is; in the window everything stays as it was.
TEST_F(FullScreen, BesideTheCanvasThePointerIsAsOutsideTheWindow) {
  script::SetDisplay({0, 0, 1366, 768}, {0, 0, 1366, 768});
  SetCanvasView({2, {0, 0}});
  ToggleFullScreen();
  ASSERT_TRUE(InFullScreen());
  ASSERT_EQ(CanvasView().origin.x, 203);
  FeedPointer(203 + 50, 114 + 60);
  EXPECT_EQ(PointerX(), 50);
  EXPECT_EQ(PointerY(), 60);
  EXPECT_TRUE(PointerSeenOverCanvas());
  // In the black: the pointer keeps its place, a press there is nobody's.
  for (const auto& [x, y] : {std::pair{10, 10}, {202, 300}, {1200, 300}, {600, 700}, {600, 113}}) {
    SCOPED_TRACE(testing::Message() << x << ", " << y);
    FeedPointer(x, y);
    EXPECT_FALSE(PointerSeenOverCanvas());
    EXPECT_EQ(PointerX(), 50);
    EXPECT_EQ(PointerY(), 60);
    FeedButtonDown(kButtonLeft);
    FeedButtonUp(kButtonLeft);
    EXPECT_EQ(ButtonHits(kButtonLeft), 0);
  }
  // A button held down on the canvas drags the pointer into the black, as out
  // of a window: left of the canvas is still column 0.
  FeedPointer(203 + 5, 114 + 5);
  FeedButtonDown(kButtonRight);
  FeedPointer(190, 130);
  EXPECT_EQ(PointerX(), -13);
  EXPECT_EQ(VirtualMouseX() / kCellSize, 0);
  FeedButtonDown(kButtonLeft);  // another button while dragging counts
  EXPECT_EQ(ButtonHits(kButtonLeft), 1);
  FeedButtonUp(kButtonLeft);
  FeedButtonUp(kButtonRight);

  ToggleFullScreen();
  ASSERT_FALSE(InFullScreen());
  EXPECT_EQ(CanvasView().scale, 2);
  FeedPointer(-7, 900);
  EXPECT_EQ(PointerX(), -7);
  EXPECT_TRUE(PointerSeenOverCanvas());
}

// F11, F2 and Alt+Enter (either Alt) are the window's: no key of the game's
// is hit or held by them, and no step sees input waiting.
TEST_F(FullScreen, TheDesktopKeysNeverReachTheGame) {
  struct Tcase {
    const char* what;
    std::vector<std::pair<int, bool>> presses;  // code, auto-repeat
    size_t toggles;
    size_t screenshots;
  };
  const Tcase cases[] = {
      {"F11", {{kKeyF11, false}}, 1, 0},
      {"F11 held", {{kKeyF11, false}, {kKeyF11, true}, {kKeyF11, true}}, 1, 0},
      {"left Alt+Enter", {{kKeyLeftAlt, false}, {kKeyEnter, false}}, 1, 0},
      {"right Alt+Enter", {{kKeyRightAlt, false}, {kKeyEnter, false}}, 1, 0},
      {"Alt+Enter held", {{kKeyLeftAlt, false}, {kKeyEnter, false}, {kKeyEnter, true}}, 1, 0},
      {"F2", {{kKeyF2, false}}, 0, 1},
      {"F2 held", {{kKeyF2, false}, {kKeyF2, true}}, 0, 1},
  };
  const fs::path shots = dir() / "Pictures/PIGMENTBURGH";
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    script::Reset();
    fs::remove_all(shots);
    for (const auto& [code, repeat] : c.presses) FeedKeyDown(code, repeat);
    EXPECT_FALSE(CommandsPending());
    for (int code = 0; code < kKeyCodeCount; ++code) {
      EXPECT_FALSE(KeyHeld(code)) << code;
      EXPECT_EQ(KeyHits(code), 0) << code;
    }
    EXPECT_EQ(script::FullScreenChanges().size(), c.toggles);
    EXPECT_EQ(fs::exists(shots) ? std::distance(fs::directory_iterator(shots), fs::directory_iterator()) : 0,
              static_cast<std::ptrdiff_t>(c.screenshots));
  }
  // Enter alone, Alt released or forgotten with the activation, is the game's.
  script::Reset();
  FeedKeyDown(kKeyLeftAlt, false);
  FeedKeyUp(kKeyLeftAlt);
  FeedKeyDown(kKeyEnter, false);
  FeedKeyUp(kKeyEnter);
  EXPECT_EQ(KeyHits(kKeyEnter), 1);
  FeedKeyDown(kKeyRightAlt, false);
  FeedActivationChange();
  FeedKeyDown(kKeyEnter, false);
  EXPECT_EQ(KeyHits(kKeyEnter), 1);
  EXPECT_TRUE(script::FullScreenChanges().empty());
}

// In a whole game: Alt+Enter on the help screen does not leave it, and in play
// it never opens it.
TEST_F(FullScreen, AltEnterNeitherLeavesNorOpensTheHelpScreen) {
  script::Reset();
  script::SetFrameLimit(2000);
  script::Move(1, 600, 600);  // the game's pointer away from the pixel looked at
  script::KeyDown(5, kKeyLeftAlt);
  script::KeyPress(6, kKeyEnter);
  script::KeyUp(8, kKeyLeftAlt);
  script::KeyPress(60, kKeyEnter);  // the help screen ends here, and only here
  script::KeyDown(100, kKeyRightAlt);
  script::KeyPress(101, kKeyEnter);
  script::KeyUp(103, kKeyRightAlt);
  script::Close(300);
  std::vector<std::pair<int64_t, bool>> helpShown;  // clock, help page drawn
  script::OnPresent([&](int) { helpShown.emplace_back(script::Now(), CanvasPixel(1, 1) != kFieldGrey); });
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(script::FullScreenChanges(), (std::vector<bool>{true, false}));
  ASSERT_FALSE(helpShown.empty());
  for (const auto& [millis, help] : helpShown) EXPECT_EQ(help, millis <= 60 + 16) << "at " << millis << " ms";
}

TEST_F(FullScreen, TheChoiceIsKeptForTheNextStart) {
  const fs::path settings = dir() / "settings";
  // No settings file until the player chooses.
  Start();
  script::Close(100);
  ASSERT_EQ(Run(), 0);
  EXPECT_FALSE(fs::exists(settings));

  Start();
  script::KeyPress(50, kKeyF11);
  script::Close(100);
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(ReadFile(settings), Tbytes({'f', 'u', 'l', 'l', 's', 'c', 'r', 'e', 'e', 'n', '=', '1', '\n'}));

  // Full screen from the very first frame, the window placed beneath it as ever.
  Start();
  script::KeyPress(50, kKeyF11);
  script::Close(100);
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(script::FullScreenChanges(), (std::vector<bool>{true, false}));
  EXPECT_EQ(script::WindowPlacements().back(), (TscreenRect{240, 135, 1440, 810}));
  ASSERT_FALSE(views_.empty());
  EXPECT_EQ(views_.front(), (TcanvasView{4, {0, 0}, true}));
  EXPECT_EQ(views_.back(), (TcanvasView{kWindowScale, {0, 0}}));

  Start();
  script::Close(100);
  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(script::FullScreenChanges().empty());
  EXPECT_EQ(views_.front(), (TcanvasView{kWindowScale, {0, 0}}));
}

TEST_F(FullScreen, ARefusedFullScreenLeavesTheWindowAndTheSettingsAsTheyWere) {
  Start();
  script::RefuseFullScreen(true);
  script::KeyPress(50, kKeyF11);
  script::Close(100);
  std::string errors;
  ASSERT_EQ(Run(&errors), 0);
  EXPECT_EQ(errors, "PIGMENTBURGH: cannot go full screen: refused\n");
  EXPECT_FALSE(InFullScreen());
  for (const TcanvasView& v : views_) EXPECT_EQ(v, (TcanvasView{kWindowScale, {0, 0}}));
  EXPECT_FALSE(fs::exists(dir() / "settings"));
}

// Settings that cannot be kept do not keep the player from full screen.
TEST_F(FullScreen, SettingsThatCannotBeWrittenAreSaidAndPlayGoesOn) {
  fs::create_directory(dir() / "settings");
  Start();
  script::KeyPress(50, kKeyF11);
  script::Close(100);
  std::string errors;
  ASSERT_EQ(Run(&errors), 0);
  EXPECT_EQ(script::FullScreenChanges(), (std::vector<bool>{true}));
  const std::string file = (dir() / "settings").string();
  EXPECT_NE(errors.find("cannot read the settings \"" + file + "\": "), std::string::npos) << errors;
  EXPECT_NE(errors.find("cannot keep the settings in \"" + file + "\": "), std::string::npos) << errors;
}

// Minimised, the game sleeps and autosaves; a lost display saves and ends with
// status 1: all as in the window.
TEST_F(FullScreen, ASessionEndsAsItDoesInTheWindow) {
  Start();
  script::KeyPress(50, kKeyF11);
  script::Move(60, 100, 100);
  script::Click(70, kButtonLeft);
  script::SetWindowVisible(200, false);
  script::SetWindowVisible(400, true);
  script::LoseDisplay(500);
  std::string errors;
  EXPECT_EQ(Run(&errors), 1);
  EXPECT_GT(script::WaitCount(), 0);
  EXPECT_NE(errors.find("lost the connection to the display; the game was saved"), std::string::npos)
      << errors;
  ResetWorld();
  ASSERT_EQ(LoadGame(), kSaveLoaded);
  EXPECT_EQ(BoughtCells(), (std::vector<std::pair<int, int>>{{3, 3}}));
}

}  // namespace
