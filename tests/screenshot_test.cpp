// Screenshots: the PNG decoded back and compared with the canvas enlarged,
// their names, F2 in a whole game on the scripted platform, the failures the
// player is told of, the pictures folder as the desktop names it, and new
// files that never replace another.
#include "services/screenshot.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/world.h"
#include "shell/game.h"
#include "system/file_faults.h"
#include "system/system.h"
#include "tests/support/environment.h"
#include "tests/support/save_files.h"
#include "tests/support/script.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Timage {
  int width = 0;
  int height = 0;
  std::vector<Tpixel> pixels;
};

// Decodes PNG bytes with libpng, whatever their format, into opaque pixels.
std::optional<Timage> Decode(const std::vector<uint8_t>& png) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return std::nullopt;
  Timage decoded{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    decoded.pixels.push_back(PackPixel(rgb[i], rgb[i + 1], rgb[i + 2]));
  return decoded;
}

// Whether the image is the canvas with every pixel a `block` by `block` square.
testing::AssertionResult IsEnlarged(const Timage& image, const Tpixel* canvas, int block) {
  if (image.width != kCanvasWidth * block || image.height != kCanvasHeight * block)
    return testing::AssertionFailure() << image.width << "x" << image.height << ", expected block " << block;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const Tpixel want = canvas[(y / block) * kCanvasWidth + x / block];
      const Tpixel got =
          image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)];
      if (got != want)
        return testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is " << std::hex << got << ", not " << want;
    }
  return testing::AssertionSuccess();
}

// Neighbouring canvas pixels always differ, so a blurred or shifted block shows.
std::vector<Tpixel> Pattern() {
  std::vector<Tpixel> canvas(kCanvasWidth * kCanvasHeight);
  for (int y = 0; y < kCanvasHeight; ++y)
    for (int x = 0; x < kCanvasWidth; ++x)
      canvas[static_cast<size_t>(y * kCanvasWidth + x)] = PackPixel(
          static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 3 + x), static_cast<uint8_t>(x * 7 + y * 11));
  return canvas;
}

TEST(ScreenshotPng, DecodesToTheCanvasEveryPixelASharpBlock) {
  const std::vector<Tpixel> canvas = Pattern();
  for (const int block : {1, 3, 4, 5}) {
    SCOPED_TRACE(block);
    std::string error;
    const std::vector<uint8_t> png = EncodeEnlargedPng(canvas.data(), block, error);
    ASSERT_FALSE(png.empty()) << error;
    const std::optional<Timage> image = Decode(png);
    ASSERT_TRUE(image.has_value());
    EXPECT_TRUE(IsEnlarged(*image, canvas.data(), block));
  }
}

// The picture's size, as its header states it.
std::pair<uint32_t, uint32_t> PngSize(const std::vector<uint8_t>& png) {
  const auto word = [&png](size_t at) {
    return uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | uint32_t{png[at + 2]} << 8 | png[at + 3];
  };
  return png.size() < 24 ? std::pair{0u, 0u} : std::pair{word(16), word(20)};
}

TEST(ScreenshotPng, TheBlockIsAtLeastOneAndAtMostAnEightKDisplays) {
  const std::vector<Tpixel> canvas = Pattern();
  std::string error;
  EXPECT_EQ(PngSize(EncodeEnlargedPng(canvas.data(), 0, error)), (std::pair{480u, 270u}));
  EXPECT_EQ(PngSize(EncodeEnlargedPng(canvas.data(), 255, error)), (std::pair{7680u, 4320u}));
}

TEST(ScreenshotName, DateAndTimeThenACounter) {
  std::tm when{};
  when.tm_year = 2024 - 1900;
  when.tm_mon = 4;
  when.tm_mday = 1;
  when.tm_hour = 14;
  when.tm_min = 3;
  when.tm_sec = 2;
  EXPECT_EQ(ScreenshotName(when, 1), "2024-05-01_14-03-02.png");
  EXPECT_EQ(ScreenshotName(when, 2), "2024-05-01_14-03-02_2.png");
  EXPECT_EQ(ScreenshotName(when, 1000), "2024-05-01_14-03-02_1000.png");
}

// A game whose home, settings and pictures are the test's own.
class Screenshots : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    home_ = dir() / "home";
    fs::create_directory(home_);
    environment_.Set("HOME", home_.string());
    environment_.Unset("XDG_CONFIG_HOME");
    environment_.Unset("XDG_PICTURES_DIR");
    shots_ = home_ / "Pictures" / "PIGMENTBURGH";
  }
  void TearDown() override {
    script::Reset();
    ClearFileFaults();
    TempDirTest::TearDown();
  }

  // A whole game: the help screen left, F2 at each of `presses`, play for
  // three seconds more. Every frame is kept.
  int Run(const std::vector<int64_t>& presses, std::string& errors) {
    script::Reset();
    script::SetFrameLimit(2000);
    script::KeepFrames(true);
    script::KeyPress(10, kKeyEnter);
    for (const int64_t at : presses) script::KeyPress(at, kKeyF2);
    script::Close(presses.back() + 3000);
    testing::internal::CaptureStderr();
    const int status = RunGame();
    errors = testing::internal::GetCapturedStderr();
    return status;
  }

  TkeptEnvironment environment_;
  fs::path home_;
  fs::path shots_;
};

// Whether the image is one of the frames the game presented, enlarged.
testing::AssertionResult IsAFrameShown(const Timage& image, int block) {
  for (const script::Tframe& frame : script::Frames())
    if (IsEnlarged(image, frame.data(), block)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "no frame presented, enlarged by " << block << ", is this picture";
}

TEST_F(Screenshots, F2LeavesTheFrameOnScreenInThePicturesFolder) {
  std::string errors;
  ASSERT_EQ(Run({100, 120}, errors), 0);
  EXPECT_EQ(errors, "");
  // Two in a row, in one second or across two: never the same name.
  ASSERT_TRUE(fs::is_directory(shots_));
  const std::set<std::string> names = Entries(shots_);
  ASSERT_EQ(names.size(), 2u);
  const std::regex stamp(R"(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d(_2)?\.png)");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(std::regex_match(name, stamp));
    const std::optional<Timage> image = Decode(ReadFile(shots_ / name));
    ASSERT_TRUE(image.has_value());
    EXPECT_TRUE(IsAFrameShown(*image, 3));
  }
  // The title tells of each for two seconds; no frame changed for it.
  const std::vector<script::Ttitle>& titles = script::WindowTitles();
  ASSERT_EQ(titles.size(), 3u);
  EXPECT_EQ(titles[0].text, "PIGMENTBURGH - screenshot saved as " + *names.begin());
  EXPECT_EQ(titles[1].text, "PIGMENTBURGH - screenshot saved as " + *names.rbegin());
  EXPECT_EQ(titles[2].text, "PIGMENTBURGH");
  EXPECT_GE(titles[2].millis - titles[1].millis, kTitleNoticeMillis);
  EXPECT_LE(titles[2].millis - titles[1].millis, kTitleNoticeMillis + 20);
}

TEST_F(Screenshots, InFullScreenThePictureIsAtItsScale) {
  script::Reset();
  script::SetFrameLimit(2000);
  script::KeepFrames(true);
  script::KeyPress(10, kKeyEnter);
  script::KeyPress(50, kKeyF11);
  script::KeyPress(100, kKeyF2);
  script::Close(200);
  testing::internal::CaptureStderr();
  ASSERT_EQ(RunGame(), 0);
  testing::internal::GetCapturedStderr();
  const std::set<std::string> names = Entries(shots_);
  ASSERT_EQ(names.size(), 1u);
  const std::optional<Timage> image = Decode(ReadFile(shots_ / *names.begin()));
  ASSERT_TRUE(image.has_value());
  EXPECT_TRUE(IsAFrameShown(*image, 4));
}

// The desktop's name for the pictures folder, and what a screenshot there
// cannot get past: said on standard error and in the title, and play goes on.
TEST_F(Screenshots, AFailureIsToldAndPlayGoesOn) {
  struct Tcase {
    const char* what;
    std::function<void(const fs::path& home)> make;
    std::string reason;
  };
  const Tcase cases[] = {
      {"the pictures folder is a file", [](const fs::path& home) { WriteFile(home / "Pictures", {1}); },
       std::strerror(ENOTDIR)},
      {"a full disk", [](const fs::path&) { InjectFileFault(kStepWrite, 1, ENOSPC); }, std::strerror(ENOSPC)},
      {"a disk that fails to flush", [](const fs::path&) { InjectFileFault(kStepSync, 1, EIO); },
       std::strerror(EIO)},
  };
  const std::string said = std::string("PIGMENTBURGH: cannot save the screenshot \"").append(shots_.string());
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(home_);
    fs::create_directory(home_);
    setenv("HOME", home_.c_str(), 1);
    c.make(home_);
    std::string errors;
    const int status = Run({100}, errors);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(errors.starts_with(said)) << errors;
    EXPECT_TRUE(errors.ends_with(": " + c.reason + "\n")) << errors;
    const std::vector<script::Ttitle>& titles = script::WindowTitles();
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0].text, "PIGMENTBURGH - screenshot not saved: " + c.reason);
    EXPECT_EQ(titles[1].text, "PIGMENTBURGH");
    // Nothing is left half written.
    if (fs::is_directory(shots_)) {
      EXPECT_TRUE(Entries(shots_).empty());
    }
    EXPECT_GT(script::FramesPresented(), 100) << "play went on";
    ClearFileFaults();
  }
}

TEST_F(Screenshots, ANewFileNeverReplacesAnother) {
  const fs::path taken = dir() / "taken.png";
  WriteFile(taken, {1, 2, 3});
  const std::vector<uint8_t> bytes(10000, 7);
  std::string reason;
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
TEST_F(Screenshots, ThePicturesFolderIsTheDesktops) {
  const std::string home = home_.string();
  const fs::path config = dir() / "config";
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
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(config);
    fs::create_directory(config);
    if (c.userDirs) WriteFile(config / "user-dirs.dirs", Tbytes(c.userDirs->begin(), c.userDirs->end()));
    if (c.environment != nullptr)
      setenv("XDG_PICTURES_DIR", c.environment, 1);
    else
      unsetenv("XDG_PICTURES_DIR");
    EXPECT_EQ(SysPicturesFolder(), c.folder);
  }
  unsetenv("XDG_PICTURES_DIR");
  // The list in the default place; a pipe or a folder by its name is passed
  // over at once.
  unsetenv("XDG_CONFIG_HOME");
  fs::create_directories(home_ / ".config");
  WriteFile(home_ / ".config/user-dirs.dirs", Tbytes({'X', 'D', 'G', '_', 'P', 'I', 'C', 'T', 'U', 'R', 'E',
                                                      'S', '_', 'D', 'I', 'R', '=', '"', '/', 'p', '"'}));
  EXPECT_EQ(SysPicturesFolder(), "/p");
  fs::remove(home_ / ".config/user-dirs.dirs");
  ASSERT_EQ(mkfifo((home_ / ".config/user-dirs.dirs").c_str(), 0644), 0);
  EXPECT_EQ(SysPicturesFolder(), home + "/Pictures");
  fs::remove(home_ / ".config/user-dirs.dirs");
  fs::create_directory(home_ / ".config/user-dirs.dirs");
  EXPECT_EQ(SysPicturesFolder(), home + "/Pictures");
}

}  // namespace
