// The save file on Linux: what only POSIX file systems have (symbolic links,
// pipes, permission bits, a folder to flush after a rename) and a process
// killed while it writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "game/world.h"
#include "services/streams.h"
#include "system/file_faults.h"
#include "tests/support/save_files.h"
#include "tests/support/save_fixture.h"
#include "tests/support/script.h"

namespace {

namespace fs = std::filesystem;

// A link to nothing is no save; a pipe by that name is refused without waiting
// for a writer; the world stays as created either way.
TEST_F(SaveTest, ALinkToNothingIsNoSaveAndAPipeIsRefused) {
  const TunloadableCase cases[] = {
      {"a link to nothing", [] { fs::create_symlink("nowhere", "save"); }, kNoSave},
      {"a pipe, which must not wait for a writer", [] { ASSERT_EQ(mkfifo("save", 0644), 0); }, kSaveRefused},
  };
  ExpectWorldLeftAsCreated(cases);
}

TEST_F(SaveTest, ReadOnlyFileIsNotLoaded) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens a read-only file for writing anyway";
  WriteFile("save", TwoGeneratorSave());
  fs::permissions("save", fs::perms::owner_read);
  ResetWorld();
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadGame(), kSaveRefused);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("it may be read but not written"), std::string::npos);
  EXPECT_TRUE(generators.empty());
}

TEST_F(SaveTest, SymbolicLinkIsKeptAndItsFileReplacedWithItsPermissions) {
  const Tbytes old = TwoGeneratorSave();
  fs::remove("save");
  fs::create_directory("real");
  WriteFile("real/thesave", old);
  fs::permissions("real/thesave", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("real/thesave", "hop");
  fs::create_symlink("hop", "save");

  MakeTwoGeneratorWorld();
  money[0] = 99;
  ASSERT_TRUE(SaveGame());
  ASSERT_TRUE(fs::is_symlink("save"));
  EXPECT_EQ(fs::read_symlink("save"), "hop");
  const Tbytes now = ReadFile("real/thesave");
  ASSERT_EQ(now.size(), old.size());
  EXPECT_EQ(now[0], 99);
  EXPECT_EQ(fs::status("real/thesave").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Entries("real"), std::set<std::string>{"thesave"});
  EXPECT_EQ(Entries(dir()), (std::set<std::string>{"hop", "real", "save"}));

  // A link to a file not there yet creates that file.
  fs::remove("save");
  fs::create_symlink("real/fresh", "save");
  ASSERT_TRUE(SaveGame());
  EXPECT_EQ(ReadFile("real/fresh").size(), old.size());
  EXPECT_TRUE(fs::is_symlink("save"));
}

// A rename that may not survive a power cut is reported, though the new save
// is already in place.
TEST_F(SaveTest, UnsyncedDirectoryIsReported) {
  TwoGeneratorSave();
  money[0] = 1;
  InjectFileFault(kStepSyncDir, 1, EIO);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(SaveGame());
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      std::string("PIGMENTBURGH: saved the game to \"save\", but could not make the save safe on disk: ") +
          std::strerror(EIO) + "\n");
  EXPECT_EQ(ReadFile("save")[0], 1);
}

TEST_F(SaveTest, WhatIsNoFileIsNeverReplaced) {
  script::Reset();
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  fs::create_symlink("loop", "loop");
  for (const char* name : {"save", "fifo", "loop"}) {
    SCOPED_TRACE(name);
    fs::remove("save");  // the empty directory or a link of the previous case
    if (std::string(name) == "save")
      fs::create_directory("save");
    else
      fs::create_symlink(name, "save");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SaveGame());
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  }
  EXPECT_TRUE(fs::is_fifo("fifo"));
  EXPECT_EQ(Entries(dir()), (std::set<std::string>{"fifo", "loop", "save"}));
}

// A process killed in the middle of writing leaves the old save intact; the
// half-written temporary file proves it died there.
TEST_F(SaveTest, ProcessKilledMidWriteLeavesTheOldSave) {
  const Tbytes old = TwoGeneratorSave();
  constexpr int kKilledStatus = 42;
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    money[0] = 1;
    InjectExitDuringWrite(2, kKilledStatus);
    SaveGame();
    _exit(0);  // the seam did not stop us
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), kKilledStatus);
  EXPECT_EQ(ReadFile("save"), old);
  const fs::path temp = ".save." + std::to_string(child) + ".tmp";
  EXPECT_EQ(fs::file_size(temp), kWriteChunk + (old.size() - kWriteChunk) / 2);

  // The next run saves normally and clears what the killed one left.
  money[0] = 2;
  ASSERT_TRUE(SaveGame());
  EXPECT_EQ(ReadFile("save")[0], 2);
  EXPECT_FALSE(fs::exists(temp));
}

}  // namespace
