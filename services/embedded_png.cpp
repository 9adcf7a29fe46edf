// The PNG images compiled into the program, decoded with libpng's simplified
// reader: a palette is expanded, an image without alpha comes out opaque.
#include "services/embedded_png.h"

#include <png.h>

#include <cstring>
#include <string>

#include "services/services.h"

bool DecodeEmbeddedPng(const unsigned char* data, std::size_t size, const char* name, int width, int height,
                       std::vector<uint8_t>& rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    WriteStderrLine(std::string(name) + ": " + image.message);
    return false;
  }
  if (image.width != static_cast<png_uint_32>(width) || image.height != static_cast<png_uint_32>(height)) {
    WriteStderrLine(std::string(name) + ": expected " + std::to_string(width) + "x" + std::to_string(height) +
                    ", found " + std::to_string(image.width) + "x" + std::to_string(image.height));
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  rgba.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    WriteStderrLine(std::string(name) + ": " + image.message);
    return false;
  }
  return true;
}
