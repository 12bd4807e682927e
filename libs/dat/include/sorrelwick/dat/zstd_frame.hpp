// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// One Zstandard frame, with the conventions of the archive's entries: level 3 and a content
/// checksum when writing; when reading, a bounded output and a checksum mismatch told apart from
/// other damage. For the system's own formats that compress a payload as a whole.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <tl/expected.hpp>

namespace sorrelwick::dat {

/// Why a frame did not decompress.
enum class ZstdFrameFailure : std::uint8_t {
  Checksum,  ///< it decoded, but its content checksum does not match: the bytes were changed
  Damaged,   ///< it is not a complete, valid frame, or holds more than the capacity allowed
};

/// `payload` as one frame at level 3 with its content size and a content checksum, after `prefix`
/// zero bytes that the caller fills in (a header of its own).
[[nodiscard]] std::vector<std::uint8_t> compress_zstd_frame(std::span<const std::uint8_t> payload,
                                                            std::size_t prefix = 0);

/// The contents of the one frame `stored` holds (nothing may follow it), at most `capacity`
/// bytes. Never allocates more than `capacity` bytes, whatever the frame header claims.
[[nodiscard]] tl::expected<std::vector<std::uint8_t>, ZstdFrameFailure> decompress_zstd_frame_checked(
    std::span<const std::uint8_t> stored, std::size_t capacity);

}  // namespace sorrelwick::dat
