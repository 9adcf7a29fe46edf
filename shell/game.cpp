// Start-up, the step clock, the main loop and shutdown.
#include "shell/game.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "game/fastforward.h"
#include "game/world.h"
#include "screens/draw.h"
#include "services/fullscreen.h"
#include "services/platform.h"
#include "services/savefile.h"
#include "services/services.h"
#include "services/session_end.h"
#include "services/sprites.h"
#include "shell/autosave.h"
#include "shell/placement.h"
#include "shell/window_icon.h"
#include "system/system.h"

int64_t lastTime = 0;
int64_t tickAccumulator = 0;

namespace {
constexpr int kExitTruncatedSave = 255;
constexpr int kExitFailure = 1;
constexpr int64_t kBatchSteps = 12000;  // one minute of play
// Catching up stops for a frame after this long, so that however far behind
// the world is, the window shows a frame at least every 100 ms: the batch under
// way, drawing and presenting take the rest (on the most crowded field a save
// can hold, up to about 30, 15 and 17 ms).
constexpr int64_t kPassMillis = 30;
// How long the steps already due may still run once a quit is pending.
constexpr int64_t kQuitGraceMillis = 300;
std::optional<int64_t> quitSeenAt;  // clock time the pending quit was first seen

// Whether a quit has been pending long enough that the steps still due must
// wait: the game then ends within a second however far behind it is.
bool QuitGraceOver() {
  if (!QuitPending()) {
    quitSeenAt.reset();
    return false;
  }
  if (!quitSeenAt) quitSeenAt = ClockMillis();
  return MillisSince(*quitSeenAt) >= kQuitGraceMillis;
}

}  // namespace

bool QuitPending() { return quitRequested != 0 || GameMustEnd(); }

bool ShouldTick() {
  const int64_t elapsed = ClockMillis() - lastTime;
  // The clock is read again: a millisecond passing between the reads is not counted.
  lastTime = ClockMillis();
  // A clock seen going backwards (a broken or faked one) counts as no time
  // passed, so steps, and the commands with them, go on from here.
  tickAccumulator += std::max<int64_t>(elapsed, 0);
  if (tickAccumulator < kTickLength) return false;
  tickAccumulator -= kTickLength;
  return true;
}

// A step whose commands find nothing pending changes the world through
// UpdateWorld alone, and nothing new can arrive before the input is pumped
// again, which the peek does at most once per millisecond: the steps already
// due then run as one batch. A batch does a bounded amount of work one by one,
// however crowded the field, so the window is pumped and a quit seen every few
// milliseconds; the time the batches take is stepped as well.
bool RunDueSteps() {
  int64_t passStart = ClockMillis();
  while (ShouldTick()) {
    if (CommandsPending()) {
      HandleInput();
      UpdateWorld();
    } else {
      const int64_t due = 1 + tickAccumulator / kTickLength;
      const int64_t ran = FastForwardWorld(std::min(due, kBatchSteps), kBatchWork);
      tickAccumulator -= (ran - 1) * kTickLength;
    }
    if (QuitGraceOver() || MillisSince(passStart) >= kPassMillis) return false;
  }
  return true;
}

namespace {

bool OpenWindow() {
  SeedRandom(static_cast<uint32_t>(ClockMillis()));
  if (!OpenFittingWindow(kGameTitle)) return false;
  // Placed as a window first: leaving full screen puts it there.
  RestoreFullScreen();
  ShowWindowIcon();
  ResetCanvas();
  HideSystemPointer();
  return true;
}

// Creates the world and fills it from the save file or by seeding.
TloadResult CreateWorld() {
  ResetWorld();
  lastTime = ClockMillis();
  tickAccumulator = 0;
  std::string whyRefused;
  const TloadResult loaded = LoadGame(&whyRefused);
  // A save that cannot be read as a world is kept as it is, and the player told.
  if (loaded == kSaveRefused) KeepUnloadableSave(whyRefused.c_str());
  if (loaded == kNoSave || loaded == kSaveRefused) SeedNewWorld();
  return loaded;
}

// Milliseconds until ShouldTick will next report a step; 0 when one is due.
int64_t MillisUntilNextStep() {
  const int64_t pending = tickAccumulator + std::max<int64_t>(ClockMillis() - lastTime, 0);
  return pending >= kTickLength ? 0 : kTickLength - pending;
}

// Between two passes the world is whole: the autosave takes it there, once a
// while and as the window is minimised.
void AutosaveBetweenPasses(bool& wasVisible) {
  const bool visible = WindowVisible();
  if (QuitPending()) return;  // the save at quit comes next
  if (wasVisible && !visible)
    AutosaveNow();
  else
    AutosaveWhenDue();
  wasVisible = visible;
}

// A quit ends the loop after the steps already due have run and one more
// frame has been shown, or, when they are many, once it has had its grace.
void RunMainLoop() {
  quitSeenAt.reset();
  StartAutosaves();
  bool caughtUp = true;
  bool wasVisible = WindowVisible();
  while (!QuitPending() || (!caughtUp && !QuitGraceOver())) {
    caughtUp = RunDueSteps();
    AutosaveBetweenPasses(wasVisible);
    if (WindowVisible()) {
      DrawWorld();
      PresentFrame(syncMode);
    } else {
      // A minimised or hidden window shows no frames, and a hidden present
      // need not wait for the display: sleep until input or the next step
      // instead of spinning. Steps still run on time.
      WaitForPlatformEvent(static_cast<int>(MillisUntilNextStep()));
    }
  }
  FinishAutosaves();
}

// Saves the world at the end of play. A lost display ends the game with
// status 1 even when the world was saved, and one line says what happened.
int SaveAtQuit() {
  const bool saved = SaveGame();
  if (saved) ReportSavedBeside();
  if (DisplayLost()) {
    WriteStderrLine(saved
                        ? "lost the connection to the display; the game was saved to \"" +
                              std::string(SaveFileToWrite()) + "\""
                        : "lost the connection to the display; the line above tells what became of the save");
    return kExitFailure;
  }
  return saved ? 0 : kExitFailure;
}

}  // namespace

int RunGame() {
  PrepareProcess();
  SysCatchEndNotices();
  int status = 0;
  // The save is claimed before the window opens, so a second copy stops
  // before it shows or touches anything.
  if (!ClaimSave() || !OpenWindow() || !LoadSpriteSheet()) {
    status = kExitFailure;
  } else if (CreateWorld() == kSaveTruncated) {
    std::fputs(kSaveEndsEarly, stderr);
    status = kExitTruncatedSave;
  } else {
    // From here on the world in memory is the player's: a system that ends
    // the process without waiting for the loop has it saved at once, by the
    // autosaves, ready from the help screen on (play starts their schedule
    // anew).
    StartAutosaves();
    SetUrgentSave(AutosaveAndWait);
    ShowHelp();
    RunMainLoop();
    SetUrgentSave(nullptr);
    status = SaveAtQuit();
  }
  CloseGameWindow();
  ReleaseSave();
  return status;
}
