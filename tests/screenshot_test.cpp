// Screenshots: the PNG decoded back and compared with the canvas enlarged,
// their names, F2 in a whole game on the scripted platform, and the failures
// the player is told of. How the system finds the pictures folder and writes
// new files is tested in the folder named for it (tests/linux/).
#include "services/screenshot.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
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

// A game whose settings and pictures are the test's own: the scripted
// platform's pictures folder is "Pictures" in the working directory.
class Screenshots : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    shots_ = dir() / "Pictures" / "PIGMENTBURGH";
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

// What a screenshot cannot get past is said on standard error and in the
// title, nothing is left half written, and play goes on.
TEST_F(Screenshots, AFailureIsToldAndPlayGoesOn) {
  struct Tcase {
    const char* what;
    std::function<void()> make;
  };
  const Tcase cases[] = {
      {"the pictures folder is a file", [] { WriteFile("Pictures", {1}); }},
      {"a full disk", [] { InjectFileFault(kStepWrite, 1, ENOSPC); }},
      {"a disk that fails to flush", [] { InjectFileFault(kStepSync, 1, EIO); }},
  };
  const std::string said = std::string("PIGMENTBURGH: cannot save the screenshot \"").append(shots_.string());
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir() / "Pictures");
    c.make();
    std::string errors;
    EXPECT_EQ(Run({100}, errors), 0);
    ClearFileFaults();
    EXPECT_TRUE(errors.starts_with(said)) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    const std::string reason =
        errors.substr(errors.rfind("\": ") + 3, errors.size() - errors.rfind("\": ") - 4);
    const std::vector<script::Ttitle>& titles = script::WindowTitles();
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0].text, "PIGMENTBURGH - screenshot not saved: " + reason);
    EXPECT_EQ(titles[1].text, "PIGMENTBURGH");
    if (fs::is_directory(shots_)) {
      EXPECT_TRUE(Entries(shots_).empty());
    }
    EXPECT_GT(script::FramesPresented(), 100) << "play went on";
  }
}

}  // namespace
