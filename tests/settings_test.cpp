// The settings file: its text read and written, and every way it can be
// damaged read as the defaults, repaired where it can be, and never fatal.
#include "services/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/settings_fixture.h"

namespace {

namespace fs = std::filesystem;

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

using SettingsFile = SettingsFileTest;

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

// What is not a file of ours gives the defaults and one line; it is left as
// it is, and play goes on. (The system's reasons, and files that are no
// folder, in tests/linux/.)
TEST_F(SettingsFile, AFolderByItsNameGivesTheDefaultsAndIsLeftAlone) {
  fs::create_directories(file_ / "inside");
  std::string errors;
  EXPECT_EQ(Load(errors), kWindowed);
  EXPECT_TRUE(errors.starts_with("PIGMENTBURGH: cannot read the settings \"settings\": ")) << errors;
  EXPECT_TRUE(errors.ends_with("; the game starts with its defaults\n")) << errors;
  EXPECT_TRUE(fs::is_directory(file_ / "inside"));

  testing::internal::CaptureStderr();
  EXPECT_FALSE(StoreSettings(kFull));
  errors = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(errors.starts_with("PIGMENTBURGH: cannot keep the settings in \"settings\": ")) << errors;
  EXPECT_TRUE(errors.ends_with("; play goes on\n")) << errors;
  EXPECT_TRUE(fs::is_directory(file_ / "inside"));
}

}  // namespace
