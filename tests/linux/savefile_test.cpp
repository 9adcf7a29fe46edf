// Where the save lives, one copy of the game per save, and a save that could
// not be loaded, on the scripted platform: the game's own folder and the
// player's data folder, a lock held by another copy, files that are no world.
// A folder that may not be written is the system's answer injected at the
// question the game asks, since root may write anywhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/world.h"
#include "services/streams.h"
#include "system/file_faults.h"
#include "system/system.h"
#include "tests/support/save_files.h"
#include "tests/support/script.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kEmptySaveBytes = 5418;

fs::perms PermissionsOf(const fs::path& path) { return fs::symlink_status(path).permissions(); }

// A message as the player gets it: its parts on one line of standard error,
// and each on a line of its own in a box, which begins with a capital.
struct Ttold {
  std::string line;
  std::string box;
};
Ttold Told(std::initializer_list<std::string> parts) {
  Ttold told;
  for (const std::string& part : parts) {
    told.line += (told.line.empty() ? "PIGMENTBURGH: " : " ") + part;
    told.box += (told.box.empty() ? "" : "\n") + part;
  }
  told.line += "\n";
  told.box[0] = static_cast<char>(std::toupper(told.box[0]));
  return told;
}

class SaveFile : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
      const char* value = std::getenv(name);
      environment_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    game_ = dir() / "game";
    fs::create_directory(game_);
    setenv("HOME", (dir() / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir() / "data").c_str(), 1);
  }
  void TearDown() override {
    script::Reset();  // lets go of the lock
    ClearFileFaults();
    for (const auto& [name, value] : environment_)
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    TempDirTest::TearDown();
  }

  // The system says no when the game asks whether its own folder may be written.
  static void GameFolderReadOnly() { InjectFileFault(kStepCheckFolder, 1, EROFS); }

  int Run(std::string& errors) { return RunScriptedGame(errors, game_); }

  fs::path game_;
  std::vector<std::pair<std::string, std::optional<std::string>>> environment_;
};

// ---- Where the save lives -------------------------------------------------------

TEST_F(SaveFile, LivesBesideAWritableGameElseInThePlayersDataFolder) {
  enum TdataHome { kFullPath, kRelative, kUnset };  // XDG_DATA_HOME
  struct Tcase {
    const char* what;
    bool gameWritable;
    TdataHome dataHome;
    bool besideSave;  // red 1
    bool playerSave;  // red 2, in the player's data folder
    int loadedRed;    // 0: a new world
  };
  const Tcase cases[] = {
      {"a writable game with its save", true, kFullPath, true, true, 1},
      {"a writable game without a save", true, kFullPath, false, false, 0},
      {"a read-only game, first run: the save beside it is read", false, kFullPath, true, false, 1},
      {"a read-only game whose player has a save", false, kFullPath, true, true, 2},
      {"a read-only game without any save", false, kFullPath, false, false, 0},
      {"XDG_DATA_HOME not a full path", false, kRelative, true, false, 1},
      {"XDG_DATA_HOME unset", false, kUnset, true, false, 1},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* made : {"game/save", "data", "home"}) fs::remove_all(dir() / made);
    const fs::path playerFolder =
        c.dataHome == kFullPath ? dir() / "data/pigmentburgh" : dir() / "home/.local/share/pigmentburgh";
    if (c.dataHome == kUnset)
      unsetenv("XDG_DATA_HOME");
    else
      setenv("XDG_DATA_HOME", c.dataHome == kFullPath ? (dir() / "data").c_str() : "data", 1);
    if (c.besideSave) WriteFile(game_ / "save", SaveWithRed(1));
    if (c.playerSave) {
      fs::create_directories(playerFolder);
      WriteFile(playerFolder / "save", SaveWithRed(2));
    }
    ClearFileFaults();
    if (!c.gameWritable) GameFolderReadOnly();

    std::string errors;
    ASSERT_EQ(Run(errors), 0) << errors;
    EXPECT_EQ(errors, "");
    EXPECT_EQ(money[0], c.loadedRed);
    const Tbytes written = ReadFile((c.gameWritable ? game_ : playerFolder) / "save");
    ASSERT_EQ(written.size(), kEmptySaveBytes);
    EXPECT_EQ(written[0], c.loadedRed);
    if (c.besideSave) {
      EXPECT_EQ(ReadFile(game_ / "save"), SaveWithRed(1)) << "the save beside the game changed";
    }
    if (c.playerSave) {
      EXPECT_EQ(ReadFile(playerFolder / "save"), SaveWithRed(2));
    } else if (c.gameWritable) {
      EXPECT_FALSE(fs::exists(playerFolder)) << "a writable game made a data folder";
    } else {
      // Every folder the game made is the player's alone.
      for (fs::path made = playerFolder; made != dir() / "data" && made != dir() / "home";
           made = made.parent_path())
        EXPECT_EQ(PermissionsOf(made), fs::perms::owner_all) << made;
    }
  }
}

TEST_F(SaveFile, NowhereToSaveIsToldAtStartUpAndPlayGoesOn) {
  WriteFile(dir() / "file", {});
  setenv("XDG_DATA_HOME", (dir() / "file/data").c_str(), 1);
  WriteFile(game_ / "save", SaveWithRed(1));
  GameFolderReadOnly();
  std::string errors;
  Run(errors);
  const Ttold told = Told(
      {"the game cannot be saved: \"" + game_.string() + "\" cannot be written (" + std::strerror(EROFS) +
           "),",
       "nor can \"" + (dir() / "file/data/pigmentburgh").string() + "\" (" + std::strerror(ENOTDIR) + ").",
       "You may play, but the world cannot be saved."});
  EXPECT_EQ(errors.substr(0, errors.find('\n') + 1), told.line);
  EXPECT_EQ(script::MessageBoxes(), std::vector<std::string>{told.box});
  EXPECT_GT(script::FramesPresented(), 0) << "the game did not go on";
  EXPECT_EQ(money[0], 1) << "the world beside the game was not played";
}

// ---- One copy per save ----------------------------------------------------------

// Another process's lock, as a second open of the folder holds it.
class OtherCopy {
 public:
  explicit OtherCopy(const fs::path& folder) : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY)) {
    EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~OtherCopy() { close(fd_); }

 private:
  int fd_;
};

TEST_F(SaveFile, ASecondCopyStopsBeforeTouchingAnything) {
  struct Tcase {
    const char* what;
    bool gameWritable;
    const char* locked;  // the folder the first copy holds
  };
  const Tcase cases[] = {
      {"beside the game", true, "game"},
      {"in the player's data folder", false, "data/pigmentburgh"},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(dir() / c.locked);
    WriteFile(dir() / c.locked / "save", SaveWithRed(7));
    const std::set<std::string> before = Entries(dir() / c.locked);
    {
      const OtherCopy first(dir() / c.locked);
      ClearFileFaults();
      if (!c.gameWritable) GameFolderReadOnly();
      std::string errors;
      EXPECT_EQ(Run(errors), 1);
      const Ttold told = Told({"another copy of the game is already running with the save \"" +
                                   (dir() / c.locked / "save").string() + "\".",
                               "This copy stops without touching it."});
      EXPECT_EQ(errors, told.line);
      EXPECT_EQ(script::MessageBoxes(), std::vector<std::string>{told.box});
      EXPECT_EQ(script::WindowOpens(), 0);
      EXPECT_EQ(ReadFile(dir() / c.locked / "save"), SaveWithRed(7));
      EXPECT_EQ(Entries(dir() / c.locked), before);
    }
    // Once the first copy has quit, the game starts.
    ClearFileFaults();
    if (!c.gameWritable) GameFolderReadOnly();
    std::string errors;
    EXPECT_EQ(Run(errors), 0) << errors;
    EXPECT_EQ(money[0], 7);
  }
}

// The lock belongs to the process: held while it runs, gone once it is killed.
TEST_F(SaveFile, TheLockGoesAwayWithItsProcess) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string reason;
    const char locked = SysLockFolder(game_.c_str(), reason) == kLockTaken ? 'y' : 'n';
    if (write(ready[1], &locked, 1) != 1) _exit(1);
    pause();  // until killed
    _exit(0);
  }
  close(ready[1]);
  char locked = 0;
  ASSERT_EQ(read(ready[0], &locked, 1), 1);
  close(ready[0]);
  EXPECT_EQ(locked, 'y');
  std::string reason;
  EXPECT_EQ(SysLockFolder(game_.c_str(), reason), kLockHeld);
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(SysLockFolder(game_.c_str(), reason), kLockTaken);
  SysUnlockFolder();
}

// ---- A save that could not be loaded ---------------------------------------------

// Whatever refuses the save, it is left exactly as it was, the player is told
// at start-up, and the world played is written beside it: a second such run
// does not replace the first one's world either.
TEST_F(SaveFile, AnUnloadableSaveIsKeptAndTheWorldWrittenBesideIt) {
  const bool root = geteuid() == 0;
  struct Tcase {
    const char* what;
    void (*make)(const fs::path& save);
    std::string reason;
    bool needsUser;  // permission bits stop only other users than root
  };
  const Tcase cases[] = {
      {"a directory", [](const fs::path& save) { fs::create_directory(save); }, std::strerror(EISDIR), false},
      {"a pipe", [](const fs::path& save) { ASSERT_EQ(mkfifo(save.c_str(), 0644), 0); }, "not a regular file",
       false},
      {"a file the player may write but not read",
       [](const fs::path& save) {
         WriteFile(save, SaveWithRed(9));
         fs::permissions(save, fs::perms::owner_write);
       },
       std::strerror(EACCES), true},
      {"a read-only file",
       [](const fs::path& save) {
         WriteFile(save, SaveWithRed(9));
         fs::permissions(save, fs::perms::owner_read);
       },
       std::string("it may be read but not written (") + std::strerror(EACCES) + ")", true},
  };
  for (const Tcase& c : cases) {
    if (c.needsUser && root) continue;
    SCOPED_TRACE(c.what);
    fs::remove_all(game_);
    fs::create_directory(game_);
    const fs::path save = game_ / "save";
    c.make(save);
    const fs::file_status kept = fs::symlink_status(save);
    for (const char* beside : {"save.new", "save.new.2"}) {
      SCOPED_TRACE(beside);
      std::string errors;
      EXPECT_EQ(Run(errors), 0);
      const Ttold told = Told({"cannot load the game from \"" + save.string() + "\": " + c.reason + ".",
                               "The file is left as it is.",
                               "A new world is played and saved to \"" + (game_ / beside).string() + "\"."});
      EXPECT_EQ(errors, told.line + "PIGMENTBURGH: saved the game to \"" + (game_ / beside).string() +
                            "\"; \"" + save.string() + "\", which could not be loaded, is left as it was\n");
      EXPECT_EQ(script::MessageBoxes(), std::vector<std::string>{told.box});
      EXPECT_GT(script::FramesPresented(), 0);
      EXPECT_EQ(ReadFile(game_ / beside).size(), kEmptySaveBytes);
      const fs::file_status now = fs::symlink_status(save);
      EXPECT_EQ(now.type(), kept.type());
      EXPECT_EQ(now.permissions(), kept.permissions());
      if (fs::is_regular_file(now)) {
        fs::permissions(save, fs::perms::owner_read);
        EXPECT_EQ(ReadFile(save), SaveWithRed(9));
        fs::permissions(save, kept.permissions());
      }
    }
    EXPECT_EQ(ReadFile(game_ / "save.new").size(), kEmptySaveBytes);
  }
}

// A read-only game whose save beside it cannot be loaded writes the player's
// own save, which never replaces the one kept.
TEST_F(SaveFile, AnUnloadableSaveBesideAReadOnlyGameIsKeptThere) {
  fs::create_directory(game_ / "save");
  GameFolderReadOnly();
  std::string errors;
  EXPECT_EQ(Run(errors), 0);
  const fs::path written = dir() / "data/pigmentburgh/save";
  EXPECT_NE(errors.find("saved to \"" + written.string() + "\"."), std::string::npos) << errors;
  EXPECT_EQ(ReadFile(written).size(), kEmptySaveBytes);
  EXPECT_TRUE(fs::is_directory(game_ / "save"));
  EXPECT_EQ(Entries(game_), std::set<std::string>{"save"});
}

}  // namespace
