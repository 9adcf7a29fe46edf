// Where screenshots go on Linux and how they are written: the pictures folder
// as the desktop names it, new files that never replace another, and the
// system's reasons told to the player when a screenshot cannot be saved.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "services/screenshot.h"
#include "system/file_faults.h"
#include "system/system.h"
#include "tests/support/environment.h"
#include "tests/support/save_files.h"
#include "tests/support/script.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Each test starts on a fresh scripted platform with XDG_CONFIG_HOME and XDG_PICTURES_DIR unset,
// so the folder lookup starts with no desktop settings; TearDown clears injected faults and resets
// the script so nothing set up by one test reaches the next.
class ScreenshotFiles : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    script::Reset();
    environment_.Unset("XDG_CONFIG_HOME");
    environment_.Unset("XDG_PICTURES_DIR");
  }
  void TearDown() override {
    ClearFileFaults();
    script::Reset();
    TempDirTest::TearDown();
  }
  TkeptEnvironment environment_;
};

// The system's reason, on standard error and in the title.
TEST_F(ScreenshotFiles, TheReasonIsTheSystems) {
  struct Tcase {
    const char* what;
    void (*make)();
    int error;
  };
  // Each case causes exactly one failure: a file named Pictures where a folder is expected, or a
  // system error injected at the write step or at the creation of the temporary file.
  const Tcase cases[] = {
      {"the pictures folder is a file", [] { WriteFile("Pictures", {1}); }, ENOTDIR},
      {"a full disk", [] { InjectFileFault(kStepWrite, 1, ENOSPC); }, ENOSPC},
      {"the pictures folder may not be written", [] { InjectFileFault(kStepCreateTemp, 1, EACCES); }, EACCES},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts with no Pictures entry and a reset script, so WindowTitles holds only this
    // case's title.
    fs::remove_all("Pictures");
    script::Reset();
    c.make();
    testing::internal::CaptureStderr();
    TakeScreenshot();
    const std::string errors = testing::internal::GetCapturedStderr();
    // Faults are cleared as soon as the screenshot is taken, so the next case starts with none
    // pending.
    ClearFileFaults();
    const std::string reason = std::strerror(c.error);
    // Only the end of the message is checked, because the file name is not fixed: it must end in
    // .png followed by the system's text, such as strerror(ENOSPC).
    EXPECT_TRUE(errors.ends_with(".png\": " + reason + "\n")) << errors;
    ASSERT_EQ(script::WindowTitles().size(), 1u);
    // With ENOSPC, for example, the title is "PIGMENTBURGH - screenshot not saved: " followed by
    // strerror(ENOSPC).
    EXPECT_EQ(script::WindowTitles()[0].text, "PIGMENTBURGH - screenshot not saved: " + reason);
  }
}

TEST_F(ScreenshotFiles, ANewFileNeverReplacesAnother) {
  const fs::path taken = dir() / "taken.png";
  WriteFile(taken, {1, 2, 3});
  const std::vector<uint8_t> bytes(10000, 7);
  std::string reason;
  // An existing name gives kNewFileNameTaken, and the three bytes already there must stay
  // unchanged.
  EXPECT_EQ(SysWriteNewFile(taken.string(), bytes, reason), kNewFileNameTaken);
  EXPECT_EQ(ReadFile(taken), Tbytes({1, 2, 3}));
  // Where the folder has no hard links, the name is claimed another way, as
  // safely; a failure at any step leaves nothing behind.
  struct Tcase {
    const char* what;
    TfileStep step;
    int error;
    TnewFileResult result;
  };
  // kFileStepCount means no fault is injected. The same rename step decides differently by its
  // error: EPERM means the folder has no hard links, and the file is still written; EIO is a real
  // failure.
  const Tcase cases[] = {
      {"all well", kFileStepCount, 0, kNewFileWritten},
      {"no hard links", kStepRename, EPERM, kNewFileWritten},
      {"a full disk", kStepWrite, ENOSPC, kNewFileFailed},
      {"a failed link", kStepRename, EIO, kNewFileFailed},
      {"no room for the file", kStepCreateTemp, EDQUOT, kNewFileFailed},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = dir() / "new";
    fs::remove_all(folder);
    fs::create_directory(folder);
    if (c.step != kFileStepCount) InjectFileFault(c.step, 1, c.error);
    const fs::path name = folder / "shot.png";
    EXPECT_EQ(SysWriteNewFile(name.string(), bytes, reason), c.result);
    ClearFileFaults();
    // A success leaves exactly one entry holding all 10000 bytes; a failure reports the injected
    // error's text and leaves the folder empty.
    if (c.result == kNewFileWritten) {
      EXPECT_EQ(Entries(folder), std::set<std::string>{"shot.png"});
      EXPECT_EQ(ReadFile(name), Tbytes(bytes.begin(), bytes.end()));
    } else {
      EXPECT_EQ(reason, std::strerror(c.error));
      EXPECT_TRUE(Entries(folder).empty());
    }
  }
}

// The folder `xdg-user-dir PICTURES` reports: the desktop's list of folders
// first, then the environment, then ~/Pictures.
TEST_F(ScreenshotFiles, ThePicturesFolderIsTheDesktops) {
  const fs::path homeFolder = dir() / "home";
  fs::create_directory(homeFolder);
  environment_.Set("HOME", homeFolder.string());
  const std::string home = homeFolder.string();
  const fs::path config = dir() / "config";
  // Each case pairs the text of user-dirs.dirs, if there is one, and the XDG_PICTURES_DIR value
  // with the folder expected; for "a full path", the trailing slash of "/srv/shared/pics/" is
  // dropped.
  struct Tcase {
    const char* what;
    std::optional<std::string> userDirs;  // the file's text; none: no file
    const char* environment;              // XDG_PICTURES_DIR, or null
    std::string folder;
  };
  const Tcase cases[] = {
      {"nothing said", std::nullopt, nullptr, home + "/Pictures"},
      {"the desktop's own name", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
       nullptr, home + "/Bilder"},
      {"a full path", "XDG_PICTURES_DIR=\"/srv/shared/pics/\"\n", nullptr, "/srv/shared/pics"},
      {"quoted as the shell quotes", "XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\" \\$5\"\n", nullptr,
       home + "/My \"Pics\" $5"},
      {"the last line wins", "XDG_PICTURES_DIR=\"$HOME/a\"\n  XDG_PICTURES_DIR=\"$HOME/b\"\n", nullptr,
       home + "/b"},
      {"comments are not read", "# XDG_PICTURES_DIR=\"$HOME/no\"\n", nullptr, home + "/Pictures"},
      {"the home itself: none", "XDG_PICTURES_DIR=\"$HOME/\"\n", nullptr, home + "/Pictures"},
      {"a relative name is no folder", "XDG_PICTURES_DIR=\"pics\"\n", nullptr, home + "/Pictures"},
      {"another variable is not expanded", "XDG_PICTURES_DIR=\"$HOMEPICS/x\"\n", nullptr, home + "/Pictures"},
      {"no closing quote", "XDG_PICTURES_DIR=\"$HOME/half\n", nullptr, home + "/Pictures"},
      {"the environment", std::nullopt, "/env/pics", "/env/pics"},
      {"the file before the environment", "XDG_PICTURES_DIR=\"$HOME/file\"\n", "/env/pics", home + "/file"},
      {"a relative environment", std::nullopt, "pics", home + "/Pictures"},
  };
  // With XDG_CONFIG_HOME set to config, the desktop's list is read from config/user-dirs.dirs.
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    // The config folder is recreated for each case so that a previous case's file cannot be read.
    fs::remove_all(config);
    fs::create_directory(config);
    if (c.userDirs) WriteFile(config / "user-dirs.dirs", Tbytes(c.userDirs->begin(), c.userDirs->end()));
    if (c.environment != nullptr)
      setenv("XDG_PICTURES_DIR", c.environment, 1);
    else
      unsetenv("XDG_PICTURES_DIR");
    EXPECT_EQ(SysPicturesFolder(), c.folder);
  }
  // Both variables are removed so the remaining checks depend only on ~/.config/user-dirs.dirs.
  unsetenv("XDG_PICTURES_DIR");
  // The list in the default place; a pipe or a folder by its name is passed
  // over at once.
  unsetenv("XDG_CONFIG_HOME");
  fs::create_directories(homeFolder / ".config");
  // The file has no final newline, so a last line without one must still be read.
  WriteFile(homeFolder / ".config/user-dirs.dirs", Tbytes({'X', 'D', 'G', '_', 'P', 'I', 'C', 'T', 'U', 'R', 'E',
                                                      'S', '_', 'D', 'I', 'R', '=', '"', '/', 'p', '"'}));
  EXPECT_EQ(SysPicturesFolder(), "/p");
  fs::remove(homeFolder / ".config/user-dirs.dirs");
  ASSERT_EQ(mkfifo((homeFolder / ".config/user-dirs.dirs").c_str(), 0644), 0);
  EXPECT_EQ(SysPicturesFolder(), home + "/Pictures");
  fs::remove(homeFolder / ".config/user-dirs.dirs");
  // A folder by the list's name falls back to ~/Pictures just as the pipe above does.
  fs::create_directory(homeFolder / ".config/user-dirs.dirs");
  EXPECT_EQ(SysPicturesFolder(), home + "/Pictures");
}

}  // namespace
