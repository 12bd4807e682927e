// SPDX-License-Identifier: MIT
#pragma once

// On-disk layout of the legacy block-structured data file (portal.dat). All integers
// little-endian; offsets are absolute file positions.
//
//   OFFSET  SIZE  MEANING
//   0       320   not read (whatever the game keeps before its header)
//   320     80    header (below)
//   ...           blocks of `block_size` bytes, holding file contents and directory nodes
//
// Header (80 bytes at offset 320):
//   320  4   magic            stored, never checked
//   324  4   block_size       size of one block, including its 4-byte link
//   328  4   file_size        stored, unused (the file's real length is what bounds reads)
//   332  4   dataset
//   336  4   subset
//   340  4   free_head
//   344  4   free_tail
//   348  4   free_count
//   352  4   root_offset      first block of the root directory node; 0 = empty directory
//   356  4   new_lru
//   360  4   old_lru
//   364  4   use_lru
//   368  4   master_map_id
//   372  4   engine_version
//   376  4   game_version
//   380  16  version_string   raw bytes
//   396  4   version_minor
//
// Block (block_size bytes):
//   0  4              link: first byte of the next block of the chain; 0 in the last block
//   4  block_size-4   contents. The last block is read for whatever the chain still owes, so
//                     it may be shorter than block_size when it ends the file.
//
// Directory node (1716 bytes of contents, itself stored as a block chain):
//   0    248   62 branch offsets (node offsets of the children); branch 0 = 0 marks a leaf
//   248  4     entry count n; at most 61 entries fit
//   252  24*n  n file entries
//
// File entry (24 bytes):
//   0   4  bit_flags   bit 0: contents are LZ-compressed (see lrs.hpp)
//   4   4  id
//   8   4  offset      first block of the contents
//   12  4  size        stored size in bytes (compressed size when bit 0 is set)
//   16  4  timestamp
//   20  4  version
//
// An inner node with n entries has n + 1 children, in branch slots 0..n.

#include <cstddef>
#include <cstdint>

#include "sorrelwick/dat/dat_database.hpp"

// Internal to the library: kept out of a shared build's exports.
#pragma GCC visibility push(hidden)
namespace sorrelwick::dat::detail {

inline constexpr std::uint64_t kDatHeaderOffset = DatHeader::kOffset;
inline constexpr std::size_t kDatHeaderSize = DatHeader::kSize;
inline constexpr std::size_t kDatBlockLinkSize = 4;
inline constexpr std::size_t kDatNodeBranches = DatDatabase::kNodeBranches;
inline constexpr std::size_t kDatNodeMaxEntries = DatDatabase::kNodeMaxEntries;
inline constexpr std::size_t kDatFileEntrySize = DatFileEntry::kSize;
inline constexpr std::size_t kDatNodeEntriesOffset = kDatNodeBranches * 4 + 4;
inline constexpr std::size_t kDatNodeSize = DatDatabase::kNodeSize;

static_assert(kDatNodeEntriesOffset == 252);
static_assert(kDatNodeEntriesOffset + kDatNodeMaxEntries * kDatFileEntrySize == kDatNodeSize);

}  // namespace sorrelwick::dat::detail
#pragma GCC visibility pop
