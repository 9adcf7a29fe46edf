// The embedded sprite sheet decodes to exactly the frame art, with black as the
// transparent mask.
#include "services/sprites.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The eight frames, one string per pixel row: g grey, w white, . transparent.
const char* const kFrameArt[kFrameCount][kFrameSize] = {
    {"gggggggg", "g......g", "g..ww..g", "g.w..w.g", "gw....wg", "wwwwwwww", "g......g", "gggggggg"},
    {"ggwggggg", "g.ww...g", "g.w.w..g", "g.w..w.g", "g.w..w.g", "g.w.w..g", "g.ww...g", "ggwggggg"},
    {"gggggggg", "g......g", "wwwwwwww", "gw....wg", "g.w..w.g", "g..ww..g", "g......g", "gggggggg"},
    {"gggggwgg", "g...ww.g", "g..w.w.g", "g.w..w.g", "g.w..w.g", "g..w.w.g", "g...ww.g", "gggggwgg"},
    {"gggggggg", "gw....wg", "g..ww..g", "g.w..w.g", "g.w..w.g", "g..ww..g", "gw....wg", "gggggggg"},
    {"gggggggg", "gggggggg", "gggggggg", "gggggggg", "gggggggg", "gggggggg", "gggggggg", "gggggggg"},
    {"gggggggg", "gggggggg", "gggggggg", "gggggggg", "gggggggg", "gggggggg", "gggggggg", "gggggggg"},
    {"gggggggg", "gggggggg", "gggggggg", "gggggggg", "gggggggg", "gggggggg", "gggggggg", "gggggggg"},
};

// Checks every pixel of every frame against the art, so a wrong colour, a wrong mask or a frame
// placed in the wrong spot on the sheet is reported with the exact frame and pixel.
TEST(SpriteSheet, DecodesEveryPixelOfEveryFrame) {
  ASSERT_TRUE(LoadSpriteSheet());
  for (int frame = 0; frame < kFrameCount; ++frame) {
    for (int row = 0; row < kFrameSize; ++row) {
      for (int col = 0; col < kFrameSize; ++col) {
        // Frames are laid out kFramesPerRow to a sheet row, so frame f starts at x = kFrameSize *
        // (f % kFramesPerRow) and y = kFrameSize * (f / kFramesPerRow).
        const TsheetPixel p = SheetPixel(kFrameSize * (frame % kFramesPerRow) + col,
                                         kFrameSize * (frame / kFramesPerRow) + row);
        const char art = kFrameArt[frame][row][col];
        const std::string where =
            "frame " + std::to_string(frame) + " at " + std::to_string(col) + "," + std::to_string(row);
        // Transparent pixels must decode to black as well as non-opaque, because black is the mask
        // colour.
        const uint8_t level = art == 'g' ? 132 : art == 'w' ? 255 : 0;
        EXPECT_EQ(p.opaque, art != '.') << where;
        EXPECT_EQ(p.r, level) << where;
        EXPECT_EQ(p.g, level) << where;
        EXPECT_EQ(p.b, level) << where;
      }
    }
  }
}

TEST(SpriteSheet, OutsideTheSheetIsTransparent) {
  ASSERT_TRUE(LoadSpriteSheet());
  // Tests one pixel past each edge: left, top, right (x equal to the width) and bottom. Each must
  // read as transparent rather than as sheet data.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {kSheetWidth, 0}, {0, kSheetHeight}})
    EXPECT_FALSE(SheetPixel(x, y).opaque);
}

}  // namespace
