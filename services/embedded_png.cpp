// The PNG images compiled into the program, decoded with libpng's simplified
// reader: a palette is expanded, an image without alpha comes out opaque.
#include "services/embedded_png.h"

#include <png.h>

#include <cstdio>
#include <cstring>

bool DecodeEmbeddedPng(const unsigned char* data, std::size_t size, const char* name, int width, int height,
                       std::vector<uint8_t>& rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    std::fprintf(stderr, "%s: %s\n", name, image.message);
    return false;
  }
  if (image.width != static_cast<png_uint_32>(width) || image.height != static_cast<png_uint_32>(height)) {
    std::fprintf(stderr, "%s: expected %dx%d, found %ux%u\n", name, width, height, image.width, image.height);
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  rgba.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    std::fprintf(stderr, "%s: %s\n", name, image.message);
    return false;
  }
  return true;
}
