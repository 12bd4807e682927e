// SPDX-License-Identifier: MIT
#pragma once

// On-disk layout of the packed asset archive. All integers little-endian.
//
//   OFFSET                      SIZE          MEANING
//   0                           24            header
//   24                          sum(comp)     payloads, each raw or one Zstandard frame
//   index_offset-metadata_size  metadata_size namespace metadata: u32 N, then N spans
//   index_offset                60*entries    index records, sorted by (namespace bytes, id)
//
// Header (24 bytes):
//   0  4  magic "SWA\0"
//   4  4  version, always 2
//   8  4  entry_count
//   12 8  index_offset
//   20 4  metadata_size
//
// Namespace span (40 bytes):
//   0  32 namespace bytes (label, zero-padded)
//   32 4  start_index   first index record of the span
//   36 4  entry_count   records in the span
//
// Index record (60 bytes):
//   0  32 namespace bytes (repeats the span's; not compared by lookups)
//   32 4  id
//   36 4  file_type     caller's type code, stored and never interpreted
//   40 8  offset        absolute offset of the stored payload
//   48 4  uncompressed_size
//   52 4  comp_size     stored length; equals uncompressed_size unless compressed
//   56 1  flags         bit 0: compressed (one Zstandard frame); bit 2: pruned
//   57 1  reserved 0
//   58 2  reserved 0

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/resource_namespace.hpp"

// Internal to the library: kept out of a shared build's exports.
#pragma GCC visibility push(hidden)
namespace sorrelwick::dat::detail {

inline constexpr std::array<std::uint8_t, 4> kSwaMagic{'S', 'W', 'A', 0};
inline constexpr std::uint32_t kSwaVersion = 2;
inline constexpr std::size_t kHeaderSize = 24;
inline constexpr std::size_t kSpanSize = 40;
inline constexpr std::size_t kIndexEntrySize = 60;
inline constexpr std::uint8_t kFlagCompressed = 1;
inline constexpr std::uint8_t kFlagPruned = 4;

inline std::uint32_t load_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint64_t load_u64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(load_u32(p)) | static_cast<std::uint64_t>(load_u32(p + 4)) << 32;
}
inline void store_u32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void store_u64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

struct SwaHeader {
  std::array<std::uint8_t, 4> magic{};
  std::uint32_t version = 0;
  std::uint32_t entry_count = 0;
  std::uint64_t index_offset = 0;
  std::uint32_t metadata_size = 0;

  static SwaHeader decode(std::span<const std::uint8_t, kHeaderSize> b) {
    SwaHeader h;
    std::memcpy(h.magic.data(), b.data(), 4);
    h.version = load_u32(b.data() + 4);
    h.entry_count = load_u32(b.data() + 8);
    h.index_offset = load_u64(b.data() + 12);
    h.metadata_size = load_u32(b.data() + 20);
    return h;
  }
  std::array<std::uint8_t, kHeaderSize> encode() const {
    std::array<std::uint8_t, kHeaderSize> b{};
    std::memcpy(b.data(), magic.data(), 4);
    store_u32(b.data() + 4, version);
    store_u32(b.data() + 8, entry_count);
    store_u64(b.data() + 12, index_offset);
    store_u32(b.data() + 20, metadata_size);
    return b;
  }
};

/// Writes one index record (the record `SwaReader::entries` lists) in its on-disk layout.
inline void encode_index_entry(const SwaEntryInfo& e, std::uint8_t* out) {
  std::memcpy(out, e.namespace_.bytes().data(), ResourceNamespace::kMaxLen);
  store_u32(out + 32, e.id);
  store_u32(out + 36, e.file_type);
  store_u64(out + 40, e.offset);
  store_u32(out + 48, e.uncompressed_size);
  store_u32(out + 52, e.comp_size);
  out[56] = e.flags;
  out[57] = 0;
  out[58] = 0;
  out[59] = 0;
}

/// The fields of an index record that a lookup needs; the namespace is not decoded.
struct SwaIndexLookup {
  std::uint32_t id;
  std::uint64_t offset;
  std::uint32_t uncompressed_size;
  std::uint32_t comp_size;
  std::uint8_t flags;

  static SwaIndexLookup decode(std::span<const std::uint8_t, kIndexEntrySize> b) {
    return {load_u32(b.data() + 32), load_u64(b.data() + 40), load_u32(b.data() + 48),
            load_u32(b.data() + 52), b[56]};
  }
};

/// Why a frame did not decompress: its contents checksum did not match, or anything else.
enum class ZstdFailure { Checksum, Other };

/// `decompress_zstd`, telling a checksum mismatch from the other failures.
std::optional<std::vector<std::uint8_t>> decompress_zstd_frame(std::span<const std::uint8_t> stored,
                                                               std::size_t capacity, ZstdFailure& why);

/// The same into `out`, replacing its contents: true with `out` holding the decompressed bytes,
/// or false (and `why` set) with `out` holding nothing of use. Reuses `out`'s capacity.
bool decompress_zstd_frame_into(std::span<const std::uint8_t> stored, std::size_t capacity,
                                std::vector<std::uint8_t>& out, ZstdFailure& why);
bool decompress_zstd_frame_into(std::span<const std::uint8_t> stored, std::size_t capacity, ByteBuffer& out,
                                ZstdFailure& why);

}  // namespace sorrelwick::dat::detail
#pragma GCC visibility pop

namespace sorrelwick::dat {

/// Decompresses one Zstandard frame of at most `capacity` bytes. Nothing when `stored` is not a
/// valid frame or would decompress to more than `capacity` bytes. Never allocates more than
/// `capacity` bytes, whatever the frame header claims.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> decompress_zstd(std::span<const std::uint8_t> stored,
                                                                       std::size_t capacity);

}  // namespace sorrelwick::dat
