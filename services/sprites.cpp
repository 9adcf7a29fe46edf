// Decodes the embedded generator sprite sheet: the palette is expanded to
// 8-bit colour, then exactly black pixels become the transparent mask.
#include "services/sprites.h"

#include <vector>

#include "services/embedded_png.h"

extern const unsigned char kGeneratorPng[];
extern const std::size_t kGeneratorPngSize;

namespace {
TsheetPixel sheet[kSheetHeight][kSheetWidth];
}

bool LoadSpriteSheet() {
  std::vector<uint8_t> rgba;
  if (!DecodeEmbeddedPng(kGeneratorPng, kGeneratorPngSize, "gfx/generator.png", kSheetWidth, kSheetHeight,
                         rgba))
    return false;
  for (int y = 0; y < kSheetHeight; ++y) {
    for (int x = 0; x < kSheetWidth; ++x) {
      const uint8_t* p = &rgba[static_cast<size_t>(4 * (y * kSheetWidth + x))];
      sheet[y][x] = {p[0], p[1], p[2], p[0] != 0 || p[1] != 0 || p[2] != 0};
    }
  }
  return true;
}

TsheetPixel SheetPixel(int x, int y) {
  if (x < 0 || x >= kSheetWidth || y < 0 || y >= kSheetHeight) return {};
  return sheet[y][x];
}
