// SPDX-License-Identifier: MIT
#include "rgb_image.hpp"

#include <png.h>

#include <fmt/format.h>

namespace sorrelwick::cli {

// Keeps a picture as one packed buffer of red, green and blue bytes and encodes it as PNG in
// memory. Filling, writing, reading and encoding all rely on the same layout, so a change to it
// must reach each of them.
RgbImage::RgbImage(std::uint32_t w, std::uint32_t h, std::uint32_t rgb)
    : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3) {
  for (std::size_t i = 0; i < pixels.size(); i += 3) {
    // The casts keep the low eight bits, so 0x3A6FB0 is stored as 0x3A, 0x6F, 0xB0.
    pixels[i] = static_cast<std::uint8_t>(rgb >> 16);
    pixels[i + 1] = static_cast<std::uint8_t>(rgb >> 8);
    pixels[i + 2] = static_cast<std::uint8_t>(rgb);
  }
}

void RgbImage::set(std::uint32_t x, std::uint32_t y, std::uint32_t rgb) {
  if (x >= width || y >= height) return;
  // Widened before multiplying to avoid 32-bit wraparound; at width 10, pixel (3, 2) starts at
  // byte 69.
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
  pixels[i] = static_cast<std::uint8_t>(rgb >> 16);
  pixels[i + 1] = static_cast<std::uint8_t>(rgb >> 8);
  pixels[i + 2] = static_cast<std::uint8_t>(rgb);
}

std::uint32_t RgbImage::at(std::uint32_t x, std::uint32_t y) const {
  // Unlike set, this does no bounds check, so the caller must stay inside the picture.
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
  return (std::uint32_t{pixels[i]} << 16) | (std::uint32_t{pixels[i + 1]} << 8) | pixels[i + 2];
}

namespace {

// libpng's simplified interface keeps its state in a png_image; this frees it on every path.
struct PngImage {
  png_image image{};
  PngImage() { image.version = PNG_IMAGE_VERSION; }
  ~PngImage() { png_image_free(&image); }
  // A copy would free the same libpng state twice.
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
  [[nodiscard]] std::string message() const { return image.message; }
};

}  // namespace

tl::expected<std::vector<std::uint8_t>, std::string> encode_png(const RgbImage& image) {
  if (image.width == 0 || image.height == 0) return tl::unexpected(std::string("a PNG picture needs pixels"));
  // The fields are public and can disagree; libpng trusts the dimensions and would read past a
  // short buffer.
  if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
    return tl::unexpected(fmt::format("{} pixel bytes for a {}x{} picture", image.pixels.size(), image.width,
                                      image.height));
  }
  PngImage png;
  png.image.width = image.width;
  png.image.height = image.height;
  png.image.format = PNG_FORMAT_RGB;
  // The first call measures, the second writes.
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&png.image, nullptr, &size, 0, image.pixels.data(), 0, nullptr) == 0) {
    return tl::unexpected(png.message());
  }
  std::vector<std::uint8_t> out(size);
  // Here size goes in as the buffer's capacity and comes back as the bytes written.
  if (png_image_write_to_memory(&png.image, out.data(), &size, 0, image.pixels.data(), 0, nullptr) == 0) {
    return tl::unexpected(png.message());
  }
  out.resize(size);
  return out;
}

}  // namespace sorrelwick::cli
