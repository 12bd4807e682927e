// SPDX-License-Identifier: MIT
#pragma once

// Reads a PNG file back through libpng, for tests of the pictures the tools write.

#include <png.h>

#include <cstdint>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include "rgb_image.hpp"

namespace sorrelwick::png_check {

/// A PNG file's picture as 8-bit RGB (libpng converts any colour type or depth, and checks the
/// signature, the chunks' CRCs and the compressed stream). An error text when it cannot read it.
inline tl::expected<cli::RgbImage, std::string> decode_png(std::span<const std::uint8_t> bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
    return tl::unexpected(std::string(png.message));
  }
  png.format = PNG_FORMAT_RGB;
  cli::RgbImage image;
  image.width = png.width;
  image.height = png.height;
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) == 0) {
    std::string message = png.message;
    png_image_free(&png);
    return tl::unexpected(message);
  }
  return image;
}

}  // namespace sorrelwick::png_check
