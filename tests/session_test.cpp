// Every way a session ends keeps the world, on the scripted platform and its
// fake clock: the system's end signals from any screen, a lost display, and
// the autosaves during play, a slow or failing disk included.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/world.h"
#include "services/session_end.h"
#include "services/streams.h"
#include "shell/autosave.h"
#include "shell/game.h"
#include "system/file_faults.h"
#include "tests/support/save_files.h"
#include "tests/support/script.h"
#include "tests/support/session_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// ---- A save the system will not wait for --------------------------------------------

// The platform learns inside its event handling that the process may end as
// soon as it returns (a page hidden that may be closed; a logout told to the
// window, after which the game also ends by itself): the world is on disk by
// then, as it stands, on the help screen or in play; before the world is
// loaded there is nothing of the player's to write.
TEST_F(Session, AnUrgentSaveIsOnDiskBeforeThePlatformGoesOn) {
  struct Tcase {
    const char* name;
    void (*tell)();
    bool gameEnds;
  };
  for (const Tcase& c : {Tcase{"a save that cannot wait", SaveUrgently, false},
                         Tcase{"the session ends", SessionEndsNow, true}}) {
    for (const bool onHelp : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (onHelp ? ", on the help screen" : ", in play"));
      Restart();
      // On the help screen nothing steps: a world new to the disk shows that
      // it is written all the same.
      if (onHelp) std::filesystem::remove("save");
      if (!onHelp) BuyAt(500);
      int64_t toldAt = -1;
      Tbytes onDisk, world;
      script::OnPump([&] {
        if (toldAt >= 0 || script::Now() < 1000) return;
        toldAt = script::Now();
        c.tell();
        onDisk = Saved();
        world = WorldBytes();
        if (c.gameEnds) return;
        // The first close leaves the help screen, and quits play.
        script::Close(script::Now());
        script::Close(script::Now() + 100);
      });
      EXPECT_EQ(Play(), 0) << errors;
      ASSERT_GE(toldAt, 0);
      EXPECT_EQ(onDisk, world) << "the urgent save is not the world as it stood";
      EXPECT_EQ(BoughtIn(onDisk), !onHelp);
      if (c.gameEnds) {
        EXPECT_LE(script::Now(), toldAt + 400) << "the game went on after the session ended";
      }
    }
  }
  std::filesystem::remove("save");
  SaveUrgently();  // after the game there is nothing to save
  EXPECT_FALSE(std::filesystem::exists("save"));
}

// ---- A lost display -----------------------------------------------------------------

TEST_F(Session, ALostDisplaySavesAndEndsWithStatusOne) {
  for (const bool onHelp : {true, false}) {
    SCOPED_TRACE(onHelp ? "on the help screen" : "in play");
    Restart();
    if (!onHelp) BuyAt(500);
    script::LoseDisplay(1000);
    EXPECT_EQ(Play(), 1);
    const std::string save = (std::filesystem::current_path() / "save").string();
    EXPECT_EQ(errors,
              "PIGMENTBURGH: lost the connection to the display; the game was saved to \"" + save + "\"\n");
    EXPECT_LE(script::Now(), 1000 + 400) << "the game went on without a display";
    EXPECT_EQ(BoughtIn(Saved()), !onHelp);
  }
}

TEST_F(Session, ALostDisplayNeverCutsACommandShort) {
  // Every query reads the clock anew, so every query pumps; the display goes
  // half-way up a click that left Shift keeps upgrading the emitter, and the
  // whole command is in the save.
  script::SetMillisPerClockRead(1);
  script::KeyPress(kLeaveHelp, kKeyEnter);
  script::Move(500, CellPixel(30), CellPixel(20));
  script::KeyDown(500, kKeyLeftShift);
  script::Click(600, kButtonLeft);
  script::OnPump([] {
    if (!generators.empty() && generators[0].level == 500) FeedDisplayLost();
  });
  EXPECT_EQ(Play(), 1);
  ASSERT_EQ(LoadGame(), kSaveLoaded);
  EXPECT_EQ(generators.at(0).level, kLevelCeiling);
  EXPECT_EQ(money[0], kMoney - 4'995'000) << "levels paid for but not bought, or the reverse";
}

// ---- Autosaves --------------------------------------------------------------------------

// Watches the save at every frame: each time the autosave writer has put new
// bytes on disk, they must be the world as it stands, the bytes a quit would
// write. Returns the clock times at which new bytes appeared.
std::function<void(int)> WatchAutosaves(std::vector<int64_t>& writtenAt, Tbytes& seen) {
  return [&writtenAt, &seen](int) {
    WaitForAutosaves();
    const Tbytes now = ReadFile("save");
    if (now == seen) return;
    seen = now;
    writtenAt.push_back(script::Now());
    EXPECT_EQ(now, WorldBytes()) << "the autosave at " << script::Now()
                                 << " ms is not what a quit would write";
  };
}

TEST_F(Session, AutosavesAtLeastOnceAMinuteOfPlay) {
  std::vector<int64_t> writtenAt;
  Tbytes seen = Saved();
  script::KeyPress(kLeaveHelp, kKeyEnter);
  script::Close(125'000);
  ASSERT_EQ(Play(WatchAutosaves(writtenAt, seen)), 0) << errors;
  // The loop starts once the help screen is left, a frame in; the autosave
  // is seen at the end of the frame it was taken in.
  ASSERT_EQ(writtenAt.size(), 2u);
  EXPECT_GE(writtenAt[0], kAutosaveMillis);
  EXPECT_LE(writtenAt[0], kAutosaveMillis + 3 * kFrameMillis);
  EXPECT_GE(writtenAt[1] - writtenAt[0], kAutosaveMillis);
  EXPECT_LE(writtenAt[1] - writtenAt[0], kAutosaveMillis + kFrameMillis);
  EXPECT_LT(kAutosaveMillis, 60'000);
}

TEST_F(Session, AutosavesAsTheWindowIsMinimised) {
  std::vector<int64_t> writtenAt;
  Tbytes seen = Saved();
  BuyAt(500);
  script::SetWindowVisible(2000, false);
  script::SetWindowVisible(3000, true);
  script::Close(4000);
  Tbytes firstAfterwards;
  ASSERT_EQ(Play([&](int) {
              if (script::Now() < 3000 || !firstAfterwards.empty()) return;
              WaitForAutosaves();
              firstAfterwards = Saved();
            }),
            0);
  EXPECT_TRUE(BoughtIn(firstAfterwards)) << "nothing was written as the window was minimised";
}

TEST_F(Session, AutosavesGoOnWhenTheClockGoesBack) {
  // Ten seconds in, the clock is seen an hour back: the next autosave still
  // comes once the play before and after the jump adds up to the interval,
  // not an hour later.
  constexpr int64_t kHour = 3'600'000;
  std::vector<int64_t> writtenAt;
  Tbytes seen = Saved();
  const auto watch = WatchAutosaves(writtenAt, seen);
  std::optional<int64_t> jumpedAt;
  int64_t playedBefore = 0;
  script::KeyPress(kLeaveHelp, kKeyEnter);
  ASSERT_EQ(Play([&](int index) {
              if (!jumpedAt && script::Now() >= 10'000) {
                playedBefore = script::Now();
                script::Advance(-kHour);
                jumpedAt = script::Now();
              }
              watch(index);
              if (jumpedAt && script::Now() >= *jumpedAt + kAutosaveMillis + 5000) FeedCloseRequest();
            }),
            0);
  ASSERT_EQ(writtenAt.size(), 1u);
  EXPECT_LE(playedBefore + writtenAt[0] - *jumpedAt, kAutosaveMillis + 3 * kFrameMillis)
      << "the autosave waited for the clock to come back, or forgot the play before the jump";
}

TEST_F(Session, AWorldThatReturnsToTheSavedOneIsStillWrittenOverANewerAutosave) {
  // No generator changes this world by itself: a purchase is autosaved while
  // the disk is slow, the sale that undoes it is autosaved meanwhile, and the
  // disk must end with the world as it is again, not with the purchase.
  generators.clear();
  genCount[0] = 0;
  ASSERT_TRUE(SaveGame());
  original = Saved();
  Restart();
  BuyAt(500);
  script::SetWindowVisible(1000, false);  // autosaved with the purchase
  script::SetWindowVisible(1100, true);
  script::KeyPress(1500, kKeySpace);      // sold again
  script::SetWindowVisible(2000, false);  // autosaved without it
  script::SetWindowVisible(2100, true);
  Tbytes onDisk, world;
  ASSERT_EQ(Play([&](int) {
              if (script::Now() < 900) return;
              if (script::Now() < 2500) {
                HoldFileWrites();
                return;
              }
              if (!onDisk.empty()) return;
              ReleaseFileWrites();
              WaitForAutosaves();
              onDisk = Saved();
              world = WorldBytes();
              FeedCloseRequest();
            }),
            0);
  EXPECT_EQ(onDisk, world) << "the disk kept " << onDisk.size() << " bytes of an older world";
}

TEST_F(Session, AFailingAutosaveIsToldOnceAndPlayGoesOn) {
  // The first autosave cannot make its file, the second cannot put it in
  // place; the third, and the save at quit, succeed.
  InjectFileFault(kStepCreateTemp, 1, ENOSPC);
  InjectFileFault(kStepRename, 1, EIO);
  std::vector<int64_t> writtenAt;
  Tbytes seen = Saved();
  script::KeyPress(kLeaveHelp, kKeyEnter);
  script::Close(3 * kAutosaveMillis + 1000);
  ASSERT_EQ(Play(WatchAutosaves(writtenAt, seen)), 0);
  const std::string save = (std::filesystem::current_path() / "save").string();
  EXPECT_EQ(errors, "PIGMENTBURGH: cannot autosave the game to \"" + save + "\": " + std::strerror(ENOSPC) +
                        "; play goes on, and the game tries again\n");
  ASSERT_EQ(writtenAt.size(), 1u) << "only the third autosave could write";
  EXPECT_GE(writtenAt[0], 3 * kAutosaveMillis);
  EXPECT_EQ(Saved(), WorldBytes()) << "the save at quit";
}

TEST_F(Session, NoFrameWaitsForTheDisk) {
  // The disk takes as long as the test likes: frames must go on meanwhile.
  HoldFileWrites();
  int framesWhileWriting = 0;
  std::atomic<bool> done = false;
  // Should the game wait on the disk, no frame would come to let the write
  // go: the guard lets it go a while after it was held (however slowly a
  // sanitizer or a loaded machine brings play to the first autosave), and the
  // count shows the failure.
  std::thread guard([&] {
    while (!done && FileWritesHeld() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ReleaseFileWrites();
  });
  script::KeyPress(kLeaveHelp, kKeyEnter);
  const int status = Play([&](int) {
    if (FileWritesHeld() == 0) return;
    if (++framesWhileWriting < 100) return;
    ReleaseFileWrites();
    FeedCloseRequest();
  });
  done = true;
  guard.join();
  EXPECT_EQ(status, 0);
  EXPECT_GE(framesWhileWriting, 100) << "frames stopped while the autosave was writing";
  EXPECT_EQ(Saved(), WorldBytes()) << "the save at quit";
}

}  // namespace
