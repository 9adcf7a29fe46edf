// Golden-image checks and the small PNG reader and writer they use.
#include "tests/support/golden.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// The reference PNG for a name, under the source tree's tests/golden. MatchesGolden both reads it
// from here and records it here.
std::string GoldenPath(const std::string& name) {
  return std::string(PIGMENT_SOURCE_DIR) + "/tests/golden/" + name + ".png";
}

// An absolute test-output folder under the working directory, created on each call if it is
// missing.
std::filesystem::path OutputDir() {
  std::filesystem::path dir = std::filesystem::absolute("test-output");
  std::filesystem::create_directories(dir);
  return dir;
}

// Recording is on only when the variable is exactly "1"; "true" or "yes" leave it off.
bool Recording() {
  const char* record = std::getenv("PIGMENT_RECORD_GOLDEN");
  return record != nullptr && std::strcmp(record, "1") == 0;
}

}  // namespace

::testing::AssertionResult MatchesGoldenFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  // The name is used as given, with no ".png" added as GoldenPath adds.
  const std::filesystem::path golden = std::filesystem::path(PIGMENT_SOURCE_DIR) / "tests" / "golden" / name;
  if (Recording()) {
    // The file is truncated so that a shorter recording keeps none of an older file's tail.
    std::ofstream out(golden, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return ::testing::AssertionFailure() << "cannot write " << golden.string();
    return ::testing::AssertionSuccess() << "recorded " << golden.string();
  }
  std::ifstream in(golden, std::ios::binary);
  // A file that did not open yields no bytes. Reading through the stream buffer leaves the
  // stream's state alone, so `in` is false only when the open failed.
  const std::vector<uint8_t> expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in && expected == bytes) return ::testing::AssertionSuccess();
  // The actual bytes go to test-output under the source tree, not under the working directory as
  // OutputDir's do.
  const std::filesystem::path output = std::filesystem::path(PIGMENT_SOURCE_DIR) / "test-output";
  std::filesystem::create_directories(output);
  const std::filesystem::path actual = output / (name + ".actual");
  std::ofstream out(actual, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Counts the bytes the two have in common before they part. For actual {1,2,3} and expected
  // {1,2} this gives 2, where the shorter one ends.
  size_t first = 0;
  while (first < std::min(bytes.size(), expected.size()) && bytes[first] == expected[first]) ++first;
  return ::testing::AssertionFailure()
         << (in ? "" : "no reference file; ") << "the " << bytes.size() << " bytes differ from the "
         << expected.size() << " of " << golden.string() << " from byte " << first << "; actual bytes in "
         << actual.string() << " (record with PIGMENT_RECORD_GOLDEN=1)";
}

bool WritePng(const std::string& path, const Tpixel* pixels, int width, int height) {
  std::vector<unsigned char> rgb(static_cast<size_t>(3 * width * height));
  for (size_t i = 0; i < static_cast<size_t>(width * height); ++i) {
    // Takes the RR, GG and BB bytes of each 0xAARRGGBB pixel and drops alpha: 0xFF336699 gives
    // 0x33, 0x66, 0x99.
    rgb[3 * i] = static_cast<unsigned char>(pixels[i] >> 16);
    rgb[3 * i + 1] = static_cast<unsigned char>(pixels[i] >> 8);
    rgb[3 * i + 2] = static_cast<unsigned char>(pixels[i]);
  }
  png_image image;
  // The simplified libpng API needs a zeroed png_image with only its version set before use.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // A row stride of 0 has libpng compute packed rows from the width and the RGB format. The call
  // returns nonzero on success.
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

bool ReadPng(const std::string& path, std::vector<Tpixel>& pixels, int& width, int& height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // The format is set after the header is read, so libpng converts whatever the file holds to
  // 8-bit RGB.
  image.format = PNG_FORMAT_RGB;
  // PNG_IMAGE_SIZE depends on the format, so it has to follow the line above.
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  // On a failed read the outputs are left untouched.
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  pixels.resize(static_cast<size_t>(width * height));
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = PackPixel(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
  return true;
}

::testing::AssertionResult MatchesGolden(const std::string& name, const Tpixel* pixels, int width,
                                         int height) {
  const std::string golden = GoldenPath(name);
  const char* record = std::getenv("PIGMENT_RECORD_GOLDEN");
  // This is the same test as Recording.
  if (record != nullptr && std::strcmp(record, "1") == 0) {
    if (!WritePng(golden, pixels, width, height))
      return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess() << "recorded " << golden;
  }
  std::vector<Tpixel> expected;
  int goldenWidth = 0, goldenHeight = 0;
  const std::string actualPath = (OutputDir() / (name + ".actual.png")).string();
  // When the reference cannot be read, the actual image is still written so it can be inspected or
  // copied in.
  if (!ReadPng(golden, expected, goldenWidth, goldenHeight)) {
    WritePng(actualPath, pixels, width, height);
    return ::testing::AssertionFailure() << "no reference image " << golden << "; the actual image is "
                                         << actualPath << " (record with PIGMENT_RECORD_GOLDEN=1)";
  }
  // A size mismatch fails before any pixel is compared, and nothing is written.
  if (goldenWidth != width || goldenHeight != height)
    return ::testing::AssertionFailure() << golden << " is " << goldenWidth << "x" << goldenHeight
                                         << ", the image is " << width << "x" << height;
  std::vector<Tpixel> diff(expected.size());
  int mismatches = 0, firstX = -1, firstY = -1;
  for (size_t i = 0; i < expected.size(); ++i) {
    // Only the low 24 bits are compared, so pixels that differ in alpha alone count as equal.
    const bool same = (expected[i] & 0xFFFFFFu) == (pixels[i] & 0xFFFFFFu);
    diff[i] = same ? PackPixel(0, 0, 0) : PackPixel(255, 0, 255);
    // The post-increment keeps the position of the first mismatch only. At width 320, i = 645
    // gives (5, 2).
    if (!same && mismatches++ == 0) {
      firstX = static_cast<int>(i % static_cast<size_t>(width));
      firstY = static_cast<int>(i / static_cast<size_t>(width));
    }
  }
  if (mismatches == 0) return ::testing::AssertionSuccess();
  const std::string diffPath = (OutputDir() / (name + ".diff.png")).string();
  // The actual and difference images are written only when pixels differ.
  WritePng(actualPath, pixels, width, height);
  WritePng(diffPath, diff.data(), width, height);
  return ::testing::AssertionFailure()
         << mismatches << " pixels differ from " << golden << ", first at (" << firstX << ", " << firstY
         << "); actual image " << actualPath << ", difference " << diffPath;
}
