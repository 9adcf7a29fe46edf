// Enlarging canvas rows into a window's own pixels, every virtual pixel an
// exact block, for a platform that draws the window itself.
#pragma once

#include <cstdint>

#include "services/platform.h"
#include "services/services.h"

// A 32-bit image in memory: `height` rows of `width` pixels, `pitch` pixels apart.
struct Timage {
  uint32_t* pixels;
  int width, height, pitch;
};

// Draws the canvas rows `rows` into the image as `block` by `block` squares
// from its top-left corner; whatever falls beyond the image is left out.
void EnlargeRows(const Tpixel* canvas, TrowSpan rows, int block, Timage image);
