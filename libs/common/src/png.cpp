/*
 * Turns an RGB pixel buffer into a complete PNG held in memory, without compressing it. The
 * encoder puts a filter byte before each row, wraps the rows in a zlib stream of stored blocks,
 * and places that stream between a header and an end chunk. Two checksums guard different layers:
 * Adler-32 covers the raw rows inside the zlib stream, and CRC-32 covers each chunk around it. The
 * size therefore slightly exceeds three bytes per pixel.
 */
#include "sorrelwick/common/png.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace sorrelwick::common {

namespace {

// Precomputes the effect of eight single-bit CRC steps for each byte value, lowest bit first, with
// the polynomial in its bit-reversed form. For n = 128, seven shifts bring the bit down to 1 and
// the eighth yields 0xEDB88320.
constexpr std::array<std::uint32_t, 256> make_crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr auto kCrcTable = make_crc_table();

// Highest byte first, as PNG and the zlib trailer require: 640 becomes 00 00 02 80.
void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Length, type, data, and the CRC over type and data.
void put_chunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data) {
  // The length counts the data only, not the type or the CRC.
  put_u32_be(out, static_cast<std::uint32_t>(data.size()));
  // Remembers where the type starts, as an index because the inserts may reallocate the buffer.
  const std::size_t typed = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  // The CRC is computed before its own four bytes are appended, so it covers just type and data.
  put_u32_be(out, crc32(std::span<const std::uint8_t>(out).subspan(typed)));
}

}  // namespace

// The inversion on entry undoes the one on return, so passing an earlier result as `crc` continues
// the checksum over the next piece.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  crc = ~crc;
  for (const std::uint8_t b : bytes) crc = kCrcTable[(crc ^ b) & 0xFFu] ^ (crc >> 8);
  return ~crc;
}

// `a` sums the bytes and `b` sums the successive values of `a`, which makes the result depend on
// byte order. Starting from 1, the single byte 0x61 gives 0x00620062. An earlier result can be
// passed in to continue.
std::uint32_t adler32(std::span<const std::uint8_t> bytes, std::uint32_t adler) {
  constexpr std::uint32_t kMod = 65521;
  std::uint32_t a = adler & 0xFFFFu, b = adler >> 16;
  // 5552 is the longest run whose sums cannot overflow 32 bits before the reduction.
  while (!bytes.empty()) {
    const std::size_t n = std::min<std::size_t>(bytes.size(), 5552);
    for (const std::uint8_t byte : bytes.first(n)) {
      a += byte;
      b += a;
    }
    a %= kMod;
    b %= kMod;
    bytes = bytes.subspan(n);
  }
  return (b << 16) | a;
}

// Fills the image with one colour given as 0xRRGGBB; the top byte is ignored.
RgbImage::RgbImage(std::uint32_t w, std::uint32_t h, std::uint32_t rgb)
    : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3) {
  for (std::size_t i = 0; i < pixels.size(); i += 3) {
    pixels[i] = static_cast<std::uint8_t>(rgb >> 16);
    pixels[i + 1] = static_cast<std::uint8_t>(rgb >> 8);
    pixels[i + 2] = static_cast<std::uint8_t>(rgb);
  }
}

// Points outside the image are ignored, so drawing may run over an edge. A negative coordinate
// converted to unsigned becomes huge and is dropped too.
void RgbImage::set(std::uint32_t x, std::uint32_t y, std::uint32_t rgb) {
  if (x >= width || y >= height) return;
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
  pixels[i] = static_cast<std::uint8_t>(rgb >> 16);
  pixels[i + 1] = static_cast<std::uint8_t>(rgb >> 8);
  pixels[i + 2] = static_cast<std::uint8_t>(rgb);
}

// Unlike `set`, this does not check its range: the caller must keep x below `width` and y below
// `height`.
std::uint32_t RgbImage::at(std::uint32_t x, std::uint32_t y) const {
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
  return (std::uint32_t{pixels[i]} << 16) | (std::uint32_t{pixels[i + 1]} << 8) | pixels[i + 2];
}

// Returns an empty vector when a side is zero or the pixel buffer does not match the dimensions.
std::vector<std::uint8_t> encode_png(const RgbImage& image) {
  if (image.width == 0 || image.height == 0 || image.pixels.size() != std::size_t{image.width} * image.height * 3) {
    return {};
  }
  // The scanlines: a filter-type byte (0, none) before each row.
  const std::size_t row = std::size_t{image.width} * 3;
  // A 2 by 2 image gives two rows of 1 + 6 bytes, 14 in all.
  std::vector<std::uint8_t> raw;
  raw.reserve((row + 1) * image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    raw.push_back(0);
    const auto begin = image.pixels.begin() + static_cast<std::ptrdiff_t>(y * row);
    raw.insert(raw.end(), begin, begin + static_cast<std::ptrdiff_t>(row));
  }

  // zlib: CMF 0x78 (deflate, 32K window), FLG 0x01 (no dictionary, fastest; 0x7801 % 31 == 0),
  // stored blocks of at most 65535 bytes (BFINAL on the last, BTYPE 00, then LEN and ~LEN little
  // endian), and the Adler-32 of the uncompressed data, big endian.
  std::vector<std::uint8_t> z = {0x78, 0x01};
  constexpr std::size_t kMaxStored = 65535;
  for (std::size_t at = 0; at < raw.size(); at += kMaxStored) {
    const std::size_t n = std::min(kMaxStored, raw.size() - at);
    // `raw` is not empty here, so exactly one block, the last, carries the final flag.
    const bool last = at + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(n));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    // Only the low 16 bits of the complement are kept: a length of 14 is written 0E 00, then F1
    // FF.
    z.push_back(static_cast<std::uint8_t>(~n));
    z.push_back(static_cast<std::uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  put_u32_be(z, adler32(raw));

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put_u32_be(header, image.width);
  put_u32_be(header, image.height);
  // These five bytes complete the 13 that IHDR must have.
  header.insert(header.end(), {8, 2, 0, 0, 0});  // bit depth 8, truecolour, deflate, filter 0, no interlace
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", z);
  put_chunk(png, "IEND", {});
  return png;
}

}  // namespace sorrelwick::common
