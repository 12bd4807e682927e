#pragma once

/// @file
/// A minimal PNG writer for pictures the tools produce (8-bit RGB, no interlace). The image data
/// goes into stored (uncompressed) deflate blocks: the files are larger than a compressing writer's,
/// but the writer needs no compression library and every byte it emits is easy to check.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sorrelwick::common {

/// CRC-32 (the reflected 0xEDB88320 polynomial of PNG, zlib and gzip) of `bytes`, continuing from
/// `crc`, the value returned for the bytes before them (0 to start).
[[nodiscard]] std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

/// Adler-32 (zlib's stream checksum) of `bytes`, continuing from `adler` (1 to start).
[[nodiscard]] std::uint32_t adler32(std::span<const std::uint8_t> bytes, std::uint32_t adler = 1);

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

/// The picture as a PNG file: signature, IHDR (8-bit truecolour), one IDAT holding a zlib stream
/// of stored blocks (filter type 0 on every row), IEND. A picture without pixels (a zero width or
/// height, which PNG does not allow) gives an empty result.
[[nodiscard]] std::vector<std::uint8_t> encode_png(const RgbImage& image);

}  // namespace sorrelwick::common
