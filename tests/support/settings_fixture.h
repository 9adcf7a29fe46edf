// The settings-file tests' fixture, shared by the tests every system runs
// (tests/settings_test.cpp) and those of one system's files (tests/linux/).
// Before the save is claimed the settings file is "settings" in the working
// directory, here a folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "services/settings.h"
#include "tests/support/save_files.h"
#include "tests/support/script.h"
#include "tests/support/temp_dir.h"

inline constexpr Tsettings kWindowed{};
inline constexpr Tsettings kFull{.fullScreen = true};

class SettingsFileTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    script::Reset();
    file_ = dir() / "settings";
  }
  // Loads the settings, and what the loading said on standard error.
  Tsettings Load(std::string& errors) {
    testing::internal::CaptureStderr();
    const Tsettings settings = LoadSettings();
    errors = testing::internal::GetCapturedStderr();
    return settings;
  }
  static Tbytes Bytes(const std::string& text) { return Tbytes(text.begin(), text.end()); }
  std::filesystem::path file_;
};
