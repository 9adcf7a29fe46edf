// Enlarging canvas rows into a window's pixels: exact blocks at every scale,
// only the rows asked for, nothing beyond the image's edges.
#include "shell/upscale.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A sentinel written into every output pixel beforehand, so any pixel left unwritten, or written
// outside the asked rows, the width or the padding, can be told apart.
constexpr uint32_t kUntouched = 0x12345678;

// Each pixel's channels come from x, y and x + 3y, each cut to 8 bits.
std::vector<Tpixel> Pattern() {
  // Neighbours always differ, so an offset, a swap or a smeared block shows.
  std::vector<Tpixel> canvas(kCanvasWidth * kCanvasHeight);
  for (int y = 0; y < kCanvasHeight; ++y)
    for (int x = 0; x < kCanvasWidth; ++x)
      canvas[static_cast<size_t>(y * kCanvasWidth + x)] =
          PackPixel(static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x + 3 * y));
  return canvas;
}

TEST(EnlargeRows, DrawsExactBlocksOfTheRowsAskedForWithinTheImage) {
  struct Tcase {
    const char* what;
    int block, width, height, pitch;
    TrowSpan rows;
  };
  // Pitch 2410 against width 2400 leaves ten padding pixels per line that must stay untouched; a
  // 1000x500 image at scale 3 is narrower than 1440 and shorter than 810, so only its part is
  // drawn.
  const Tcase cases[] = {
      {"scale 1, whole", 1, 480, 270, 480, {0, 270}},
      {"scale 3, whole", 3, 1440, 810, 1440, {0, 270}},
      {"scale 5, rows with padding at each line's end", 5, 2400, 1350, 2410, {0, 270}},
      {"scale 7, a few rows", 7, 3360, 1890, 3360, {100, 9}},
      {"scale 3, the last row", 3, 1440, 810, 1440, {269, 1}},
      {"an image smaller than the canvas at its scale", 3, 1000, 500, 1000, {0, 270}},
      {"no rows", 2, 960, 540, 960, {50, 0}},
  };
  const std::vector<Tpixel> canvas = Pattern();
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> pixels(static_cast<size_t>(c.pitch * c.height), kUntouched);
    EnlargeRows(canvas.data(), c.rows, c.block, {pixels.data(), c.width, c.height, c.pitch});
    // Each case stops after five mismatches to keep the failure output short.
    int mismatches = 0;
    for (int y = 0; y < c.height && mismatches < 5; ++y) {
      for (int x = 0; x < c.pitch && mismatches < 5; ++x) {
        // Output line y shows canvas row y / block: at block 7, y = 700 gives row 100, the first
        // row of "a few rows".
        const int row = y / c.block;
        // Only pixels inside the image width and within the asked row span are expected drawn;
        // everything else must still hold kUntouched.
        const bool drawn = x < c.width && row >= c.rows.first && row < c.rows.first + c.rows.count;
        const uint32_t want =
            drawn ? canvas[static_cast<size_t>(row * kCanvasWidth + x / c.block)] : kUntouched;
        const uint32_t got = pixels[static_cast<size_t>(y * c.pitch + x)];
        if (got != want) {
          ++mismatches;
          ADD_FAILURE() << "image pixel (" << x << ", " << y << "): got " << std::hex << got << ", want "
                        << want;
        }
      }
    }
  }
}

}  // namespace
