// SPDX-License-Identifier: MIT
#pragma once

// The pictures the tools draw (8-bit RGB) and their PNG form, written through libpng.

#include <cstdint>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace sorrelwick::cli {

/// An RGB picture, three bytes per pixel, rows top to bottom.
struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 3

  RgbImage() = default;
  /// A picture filled with `rgb` (0xRRGGBB).
  RgbImage(std::uint32_t w, std::uint32_t h, std::uint32_t rgb = 0xFFFFFF);

  /// Sets the pixel at column `x`, row `y` to `rgb` (0xRRGGBB); pixels outside are ignored.
  void set(std::uint32_t x, std::uint32_t y, std::uint32_t rgb);
  /// The pixel at column `x`, row `y` as 0xRRGGBB (inside the picture).
  [[nodiscard]] std::uint32_t at(std::uint32_t x, std::uint32_t y) const;
};

/// The picture as a compressed PNG file (8-bit truecolour, no interlace), written by libpng. The
/// same picture gives the same bytes. An error text for a picture without pixels (PNG has none),
/// one whose pixel buffer does not match its size, or when libpng fails.
[[nodiscard]] tl::expected<std::vector<std::uint8_t>, std::string> encode_png(const RgbImage& image);

}  // namespace sorrelwick::cli
