// SPDX-License-Identifier: MIT
#pragma once

// A writer of the game's block-structured data file, for tests and fixtures only (the library
// only ever reads this format). It lays files out as the game does: the header at 320, every
// file's contents as a chain of `block_size` blocks, and a B-tree directory of nodes holding up
// to `max_node_entries` entries, inner nodes having one child more than they have entries.

#include <cstdint>
#include <map>
#include <vector>

#include "sorrelwick/dat/dat_database.hpp"

namespace sorrelwick::scenarios::fixtures {

/// One file to store.
struct LegacyDatFile {
  std::uint32_t id = 0;
  std::vector<std::uint8_t> contents;
  /// Store the contents LZ-compressed (`compress_lrs`) and flag the entry.
  bool compressed = false;
  std::uint32_t timestamp = 0;
  std::uint32_t version = 0;
};

/// The shape of the file.
struct LegacyDatLayout {
  /// Bytes per block, link included; more than 4.
  std::uint32_t block_size = 1024;
  /// Entries per directory node, 2 to 61. Fewer than 61 makes inner nodes out of few files.
  std::uint32_t max_node_entries = 61;
};

/// A written file and where things went in it, so that tests can find (and damage) them.
struct LegacyDatImage {
  std::vector<std::uint8_t> bytes;
  dat::DatHeader header;
  /// Each file's directory entry, by id, as written.
  std::map<std::uint32_t, dat::DatFileEntry> entries;
  /// The first block of each directory node, root last (children are written before parents).
  std::vector<std::uint32_t> node_offsets;
};

/// Writes a data file holding `files` (ids must be distinct; any order). No files gives an empty
/// directory (root offset 0). Throws std::invalid_argument on a bad layout or a repeated id.
[[nodiscard]] LegacyDatImage write_legacy_dat(std::vector<LegacyDatFile> files, const LegacyDatLayout& layout = {});

}  // namespace sorrelwick::scenarios::fixtures
