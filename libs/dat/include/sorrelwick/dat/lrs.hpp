// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The LZ-style compression of legacy data-file entries.
///
/// Input: a 4-byte little-endian uncompressed size S, then the stream. The stream is groups of up
/// to eight items behind a flag byte whose bits, most significant first, say what each item is:
/// 0, one literal byte; 1, a two-byte back-reference b0 b1 with distance
/// D = b0 + ((b1 & 0xF0) << 4) (12 bits) and count C = (b1 & 0x0F) + 2 (2 to 17), which copies
/// C bytes one at a time from D bytes back, so a reference may overlap what it produces. A
/// distance of 0 ends the stream; a distance larger than the output so far copies from its
/// first byte instead.

#include <cstdint>
#include <span>
#include <vector>

namespace sorrelwick::dat {

/// Decompresses one entry. Never fails: input shorter than 4 bytes comes back unchanged, a size
/// of 0 gives nothing, and a stream that ends or breaks off early (a literal or reference cut
/// short, a reference before any output) gives the bytes produced so far, at most S. Never reads
/// or writes outside the input and the output, whatever the references say, and never allocates
/// more than the stream could produce, whatever S says.
[[nodiscard]] std::vector<std::uint8_t> decompress_lrs(std::span<const std::uint8_t> input);

}  // namespace sorrelwick::dat
