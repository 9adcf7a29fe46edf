// The window icon, decoded from the embedded 64x64 icon and handed to the
// platform as 0xAARRGGBB pixels.
#include "shell/window_icon.h"

#include <cstdint>
#include <vector>

#include "services/embedded_png.h"
#include "services/platform.h"

extern const unsigned char kWindowIconPng[];
extern const std::size_t kWindowIconPngSize;

void ShowWindowIcon() {
  std::vector<uint8_t> rgba;
  if (!DecodeEmbeddedPng(kWindowIconPng, kWindowIconPngSize, "the window icon", kWindowIconSize,
                         kWindowIconSize, rgba))
    return;
  std::vector<uint32_t> pixels(rgba.size() / 4);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint8_t* p = &rgba[4 * i];
    pixels[i] = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | uint32_t{p[2]};
  }
  SetWindowIcon(pixels.data(), kWindowIconSize, kWindowIconSize);
}
