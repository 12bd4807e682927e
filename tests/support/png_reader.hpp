/*
 * Splits a PNG byte span into chunks, joins the IDAT payloads into one zlib stream, unpacks its
 * blocks and copies the rows, without their filter bytes, into an RGB image. read_png drives the
 * other functions in that order and passes on the first error text it meets. The reads themselves
 * are unchecked, so each size test has to stay ahead of the indexing that relies on it. Nothing is
 * kept between calls.
 */
#pragma once

// Reads back the PNG files our writer produces, checking every structural rule on the way: the
// signature, chunk CRCs, an 8-bit RGB IHDR, a zlib stream of stored deflate blocks whose LEN and
// NLEN agree, the Adler-32, filter type 0 on every row. Test-only: a compressed stream is
// reported as an error rather than inflated.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "sorrelwick/common/png.hpp"

namespace sorrelwick::png_check {

// Big-endian read; the caller must have made sure that at + 4 bytes exist. The bytes are widened
// before the shift because a promoted int would overflow for a top byte such as 0x89. Example: 00
// 00 01 02 gives 258.
inline std::uint32_t png_u32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

struct PngChunk {
  std::string type;
  std::vector<std::uint8_t> data;
};

inline tl::expected<std::vector<PngChunk>, std::string> read_png_chunks(std::span<const std::uint8_t> png) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 8 || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin())) {
    return tl::unexpected(std::string("bad signature"));
  }
  std::vector<PngChunk> chunks;
  std::size_t at = 8;
  while (at < png.size()) {
    // Twelve bytes is the smallest chunk: length, type and CRC of four bytes each, with no data.
    if (png.size() - at < 12) return tl::unexpected(std::string("truncated chunk header"));
    const std::uint32_t length = png_u32(png, at);
    // The length comes from the file and may be huge, so it is compared with what is left rather
    // than added to `at`, where the sum could wrap if size_t has 32 bits.
    if (png.size() - at - 12 < length) return tl::unexpected(std::string("truncated chunk"));
    // The CRC covers the type and the data but not the length field. For a 13-byte IHDR the span
    // is 17 bytes, and the CRC is read at at + 21.
    const auto typed = png.subspan(at + 4, 4 + std::size_t{length});
    if (common::crc32(typed) != png_u32(png, at + 8 + length)) return tl::unexpected(std::string("bad chunk CRC"));
    chunks.push_back({std::string(typed.begin(), typed.begin() + 4), {typed.begin() + 4, typed.end()}});
    at += 12 + std::size_t{length};
  }
  return chunks;
}

/// The uncompressed data of a zlib stream made only of stored blocks.
inline tl::expected<std::vector<std::uint8_t>, std::string> inflate_stored(std::span<const std::uint8_t> z) {
  // Six bytes are the two header bytes plus the Adler-32. The header pair must be a multiple of 31
  // (0x7801 is 31 × 991), and bit 0x20 would announce a preset dictionary, which is not handled.
  if (z.size() < 6 || (z[0] & 0x0F) != 8 || ((z[0] << 8) | z[1]) % 31 != 0 || (z[1] & 0x20) != 0) {
    return tl::unexpected(std::string("bad zlib header"));
  }
  std::vector<std::uint8_t> out;
  std::size_t at = 2;
  for (bool last = false; !last;) {
    if (z.size() - at < 5) return tl::unexpected(std::string("truncated block header"));
    // A stored block ends on a byte boundary, so the next block's three header bits are the low
    // bits of a fresh byte and no bit reader is needed.
    if ((z[at] & 0x06) != 0) return tl::unexpected(std::string("not a stored block"));
    last = (z[at] & 1) != 0;
    const std::uint32_t len = z[at + 1] | (std::uint32_t{z[at + 2]} << 8);
    const std::uint32_t nlen = z[at + 3] | (std::uint32_t{z[at + 4]} << 8);
    if ((len ^ 0xFFFFu) != nlen) return tl::unexpected(std::string("LEN and NLEN disagree"));
    at += 5;
    if (z.size() - at < len) return tl::unexpected(std::string("truncated block"));
    out.insert(out.end(), z.begin() + static_cast<std::ptrdiff_t>(at),
               z.begin() + static_cast<std::ptrdiff_t>(at + len));
    at += len;
  }
  // Exactly four bytes must be left, so trailing data is refused as well as a short checksum.
  if (z.size() - at != 4) return tl::unexpected(std::string("no Adler-32 right after the last block"));
  if (png_u32(z, at) != common::adler32(out)) return tl::unexpected(std::string("bad Adler-32"));
  return out;
}

/// The picture in a PNG file, or what is wrong with the file.
inline tl::expected<common::RgbImage, std::string> read_png(std::span<const std::uint8_t> png) {
  const auto chunks = read_png_chunks(png);
  if (!chunks) return tl::unexpected(chunks.error());
  if (chunks->size() < 3 || chunks->front().type != "IHDR" || chunks->back().type != "IEND" ||
      !chunks->back().data.empty()) {
    return tl::unexpected(std::string("expected IHDR first and an empty IEND last"));
  }
  const auto& ihdr = chunks->front().data;
  if (ihdr.size() != 13) return tl::unexpected(std::string("IHDR is not 13 bytes"));
  if (ihdr[8] != 8 || ihdr[9] != 2 || ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] != 0) {
    return tl::unexpected(std::string("not 8-bit RGB, deflate, filter method 0, no interlace"));
  }
  std::vector<std::uint8_t> z;
  // The zlib stream may be cut between IDAT chunks at any byte, so all of them are joined before
  // unpacking. The first and last chunks are skipped, having been checked above.
  for (std::size_t i = 1; i + 1 < chunks->size(); ++i) {
    if ((*chunks)[i].type != "IDAT") return tl::unexpected("unexpected chunk " + (*chunks)[i].type);
    z.insert(z.end(), (*chunks)[i].data.begin(), (*chunks)[i].data.end());
  }
  const auto raw = inflate_stored(z);
  if (!raw) return tl::unexpected(raw.error());
  common::RgbImage image(png_u32(ihdr, 0), png_u32(ihdr, 4));
  const std::size_t row = std::size_t{image.width} * 3;
  // A filter byte precedes each row: a 2 × 2 picture has row = 6 and needs (6 + 1) × 2 = 14 bytes.
  // This check keeps the copies below inside `raw`.
  if (raw->size() != (row + 1) * image.height) return tl::unexpected(std::string("wrong amount of image data"));
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const auto line = raw->begin() + static_cast<std::ptrdiff_t>(y * (row + 1));
    if (*line != 0) return tl::unexpected(std::string("a row with a filter other than none"));
    std::copy(line + 1, line + 1 + static_cast<std::ptrdiff_t>(row),
              image.pixels.begin() + static_cast<std::ptrdiff_t>(y * row));
  }
  return image;
}

}  // namespace sorrelwick::png_check
