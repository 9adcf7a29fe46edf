// The settings file on Linux: what cannot be read at all (a folder, a pipe,
// a file the player may not read) gives the defaults with the system's reason,
// and is left as it is; one that cannot be written is said with its reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/settings_fixture.h"

namespace {

namespace fs = std::filesystem;

using SettingsOnLinux = SettingsFileTest;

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
TEST_F(SettingsOnLinux, AFileThatCannotBeReadGivesTheDefaultsAndIsLeftAlone) {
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

TEST_F(SettingsOnLinux, AFileThatCannotBeWrittenIsSaid) {
  fs::create_directory(file_);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(StoreSettings(kFull));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "PIGMENTBURGH: cannot keep the settings in \"settings\": " + std::string(std::strerror(EISDIR)) +
                "; play goes on\n");
  EXPECT_TRUE(fs::is_directory(file_));
}

}  // namespace
