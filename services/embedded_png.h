// The PNG images compiled into the program (the sprite sheet, the window
// icon), decoded with libpng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes `size` bytes of PNG into 8-bit RGBA, four bytes a pixel, row by row.
// The image must be exactly width x height. Returns false, after writing why
// on standard error under `name`, when it cannot be decoded.
bool DecodeEmbeddedPng(const unsigned char* data, std::size_t size, const char* name, int width, int height,
                       std::vector<uint8_t>& rgba);
