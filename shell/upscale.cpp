// Enlarging canvas rows into a window's own pixels.
#include "shell/upscale.h"

#include <algorithm>
#include <cstddef>

void EnlargeRows(const Tpixel* canvas, TrowSpan rows, int block, Timage image) {
  if (block < 1 || image.width <= 0) return;
  const int lineWidth = std::min(image.width, kCanvasWidth * block);
  const int wholeColumns = lineWidth / block;  // the last column may be cut by the image's edge
  const int first = std::max(rows.first, 0);
  const int end = std::min(rows.first + rows.count, kCanvasHeight);
  for (int row = first; row < end; ++row) {
    const int top = row * block;
    if (top >= image.height) break;
    const Tpixel* source = canvas + static_cast<ptrdiff_t>(row) * kCanvasWidth;
    uint32_t* line = image.pixels + static_cast<ptrdiff_t>(top) * image.pitch;
    for (int column = 0; column < wholeColumns; ++column)
      std::fill_n(line + column * block, block, source[column]);
    if (wholeColumns < kCanvasWidth)
      std::fill(line + wholeColumns * block, line + lineWidth, source[wholeColumns]);
    // The block's other lines are copies of its first.
    const int bottom = std::min(top + block, image.height);
    for (int y = top + 1; y < bottom; ++y)
      std::copy(line, line + lineWidth, image.pixels + static_cast<ptrdiff_t>(y) * image.pitch);
  }
}
