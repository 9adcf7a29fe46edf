// The settings file: its text read and written, and every way it can be
// damaged read as the defaults, repaired where it can be, and never fatal.
#include "services/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/save_files.h"
#include "tests/support/script.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr Tsettings kWindowed{};
constexpr Tsettings kFull{.fullScreen = true};

TEST(SettingsText, WhatIsWrittenIsReadBack) {
  for (const Tsettings& settings : {kWindowed, kFull}) {
    Tsettings read;
    EXPECT_TRUE(ParseSettings(FormatSettings(settings), read));
    EXPECT_EQ(read, settings);
  }
  EXPECT_EQ(FormatSettings(kFull), "fullscreen=1\n");
}

TEST(SettingsText, WhatIsNotStatedClearlyIsTheDefault) {
  struct Tcase {
    std::string text;
    Tsettings settings;
    bool understood;
  };
  const Tcase cases[] = {
      {"", kWindowed, true},
      {"\n\n", kWindowed, true},
      {"fullscreen=0\n", kWindowed, true},
      {"fullscreen=1", kFull, true},                      // no line end
      {"  fullscreen = 1 \r\n", kFull, true},             // spaces, and an editor's carriage return
      {"fullscreen=1\nfullscreen=0\n", kWindowed, true},  // the last word counts
      {"fullscreen=2\n", kWindowed, false},
      {"fullscreen=yes\n", kWindowed, false},
      {"fullscreen=\n", kWindowed, false},
      {"fullscreen\n", kWindowed, false},
      {"=1\n", kWindowed, false},
      {"FullScreen=1\n", kWindowed, false},
      {"fullscreen=1\nvolume=3\n", kFull, false},  // an unknown key
      {"volume=3\nfullscreen=1\n", kFull, false},
      {std::string("fullscreen=1\0\xff\x01", 15), kWindowed, false},
      {"\x89PNG\r\n\x1a\n", kWindowed, false},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    Tsettings settings{.fullScreen = !c.settings.fullScreen};
    EXPECT_EQ(ParseSettings(c.text, settings), c.understood);
    EXPECT_EQ(settings, c.settings);
  }
}

// Before the save is claimed the settings file is "settings" in the working
// directory, here a folder of the test's own.
class SettingsFile : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    script::Reset();
    file_ = dir() / "settings";
  }
  Tsettings Load(std::string& errors) {
    testing::internal::CaptureStderr();
    const Tsettings settings = LoadSettings();
    errors = testing::internal::GetCapturedStderr();
    return settings;
  }
  static Tbytes Bytes(const std::string& text) { return Tbytes(text.begin(), text.end()); }
  fs::path file_;
};

TEST_F(SettingsFile, ReadAsWrittenAndNoneUntilAChoiceIsMade) {
  std::string errors;
  EXPECT_EQ(Load(errors), kWindowed);
  EXPECT_FALSE(fs::exists(file_));
  ASSERT_TRUE(StoreSettings(kFull));
  EXPECT_EQ(ReadFile(file_), Bytes("fullscreen=1\n"));
  EXPECT_EQ(Load(errors), kFull);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(ReadFile(file_), Bytes("fullscreen=1\n"));
}

// Text that says something else: what it states clearly is kept, the rest is
// the default, and the file is written anew with exactly that.
TEST_F(SettingsFile, ADamagedFileIsReadAsTheDefaultsAndWrittenAnew) {
  struct Tcase {
    const char* what;
    std::string text;
    Tsettings settings;
  };
  const Tcase cases[] = {
      {"garbage", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR", kWindowed},
      {"an unknown key", "fullscreen=1\nvolume=11\n", kFull},
      {"a value out of range", "fullscreen=7\n", kWindowed},
      {"far too long", std::string(100000, 'x') + "\nfullscreen=1\n", kWindowed},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(file_, Bytes(c.text));
    std::string errors;
    EXPECT_EQ(Load(errors), c.settings);
    EXPECT_EQ(errors,
              "PIGMENTBURGH: the settings \"settings\" say what the game does not understand; it is read "
              "as the defaults and written anew\n");
    EXPECT_EQ(ReadFile(file_), Bytes(FormatSettings(c.settings)));
    EXPECT_EQ(Load(errors), c.settings);
    EXPECT_EQ(errors, "") << "repaired once and for all";
  }
}

// Runs `body` in a child process as an unprivileged user where this one is
// root (to whom no permission bit says no), and returns its exit status.
int AsPlayer(const fs::path& folder, const std::function<int()>& body) {
  fs::permissions(folder, fs::perms::all);
  const pid_t child = fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(100);
    _exit(body());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// What is not a file of ours, or cannot be read at all, gives the defaults and
// one line; it is left as it is, and play goes on.
TEST_F(SettingsFile, AFileThatCannotBeReadGivesTheDefaultsAndIsLeftAlone) {
  struct Tcase {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::string reason;
  };
  const Tcase cases[] = {
      {"a directory", [](const fs::path& f) { fs::create_directories(f / "inside"); }, std::strerror(EISDIR)},
      {"a pipe", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); }, "not a regular file"},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(file_);
    c.make(file_);
    const fs::file_status before = fs::symlink_status(file_);
    std::string errors;
    EXPECT_EQ(Load(errors), kWindowed);
    EXPECT_EQ(errors, "PIGMENTBURGH: cannot read the settings \"settings\": " + c.reason +
                          "; the game starts with its defaults\n");
    EXPECT_EQ(fs::symlink_status(file_).type(), before.type());
  }

  // A file the player may write but not read.
  fs::remove_all(file_);
  WriteFile(file_, Bytes("fullscreen=1\n"));
  fs::permissions(file_, fs::perms::owner_write);
  const int status = AsPlayer(dir(), [] {
    testing::internal::CaptureStderr();
    const Tsettings settings = LoadSettings();
    const std::string errors = testing::internal::GetCapturedStderr();
    const bool said = errors == "PIGMENTBURGH: cannot read the settings \"settings\": " +
                                    std::string(std::strerror(EACCES)) +
                                    "; the game starts with its defaults\n";
    return (settings == kWindowed ? 0 : 1) | (said ? 0 : 2);
  });
  EXPECT_EQ(status, 0) << "1: not the defaults, 2: not said so, 100: could not become another user";
  fs::permissions(file_, fs::perms::owner_read);
  EXPECT_EQ(ReadFile(file_), Bytes("fullscreen=1\n"));
}

TEST_F(SettingsFile, AFileThatCannotBeWrittenIsSaid) {
  fs::create_directory(file_);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(StoreSettings(kFull));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "PIGMENTBURGH: cannot keep the settings in \"settings\": " + std::string(std::strerror(EISDIR)) +
                "; play goes on\n");
  EXPECT_TRUE(fs::is_directory(file_));
}

}  // namespace
