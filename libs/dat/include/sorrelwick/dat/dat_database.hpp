// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The game's own block-structured data file (portal.dat, also shipped as client_portal.dat): a
/// fixed header, a B-tree directory of file entries keyed by 32-bit id, and contents stored as
/// chains of fixed-size blocks, optionally LZ-compressed. Read-only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "sorrelwick/dat/binary_reader.hpp"
#include "sorrelwick/dat/error.hpp"
#include "sorrelwick/dat/file_ext.hpp"

namespace sorrelwick::dat {

/// The file's header, 80 bytes at offset 320. Only `block_size` and `root_offset` are used; the
/// other fields are kept as read.
struct DatHeader {
  static constexpr std::uint64_t kOffset = 320;
  static constexpr std::size_t kSize = 80;

  std::uint32_t magic = 0;
  std::uint32_t block_size = 0;
  std::uint32_t file_size = 0;
  std::uint32_t dataset = 0;
  std::uint32_t subset = 0;
  std::uint32_t free_head = 0;
  std::uint32_t free_tail = 0;
  std::uint32_t free_count = 0;
  std::uint32_t root_offset = 0;
  std::uint32_t new_lru = 0;
  std::uint32_t old_lru = 0;
  std::uint32_t use_lru = 0;
  std::uint32_t master_map_id = 0;
  std::uint32_t engine_version = 0;
  std::uint32_t game_version = 0;
  std::array<std::uint8_t, 16> version_string{};
  std::uint32_t version_minor = 0;

  /// Reads the 17 fields in file order; a short buffer fails naming the field
  /// ("While parsing field 'root_offset' in DatHeader").
  [[nodiscard]] static BinResult<DatHeader> read(BinaryReader& in);

  friend bool operator==(const DatHeader&, const DatHeader&) = default;
};

/// One directory entry: where a file's contents start and how many bytes are stored there.
struct DatFileEntry {
  static constexpr std::size_t kSize = 24;
  /// `bit_flags` bit 0: the stored bytes are LZ-compressed (see `decompress_lrs`).
  static constexpr std::uint32_t kCompressed = 1;

  std::uint32_t bit_flags = 0;
  std::uint32_t id = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t timestamp = 0;
  std::uint32_t version = 0;

  [[nodiscard]] bool compressed() const noexcept { return (bit_flags & kCompressed) != 0; }

  /// Reads the six fields in order ("While parsing field 'bit_flags' in DatFileEntry").
  [[nodiscard]] static BinResult<DatFileEntry> read(BinaryReader& in);

  friend bool operator==(const DatFileEntry&, const DatFileEntry&) = default;
};

/// An open data file. Opening reads the header and walks the whole directory into memory; after
/// that the database never changes, and `get_file` only does positional reads, so one database
/// may serve any number of threads at once. Copies share the open source.
class DatDatabase {
 public:
  /// The bytes of one directory node, and what it holds.
  static constexpr std::size_t kNodeSize = 1716;
  static constexpr std::size_t kNodeBranches = 62;
  static constexpr std::size_t kNodeMaxEntries = 61;
  /// How deep the directory may nest. A B-tree of 62-way nodes holds every possible id within 6
  /// levels; anything deeper is a damaged (or hostile) file, not a big one.
  static constexpr std::size_t kMaxDirectoryDepth = 32;

  /// Opens the file at `path`: `PathError` when it cannot be opened, `BinRead` naming the header
  /// field when the file is too short for its header, and any error of the directory walk.
  /// Records whose block chains overlap (two starting at one block, or more bytes in all than the
  /// file holds) are `Corruption`, so that reading every record stays proportional to the file.
  [[nodiscard]] static DatResult<DatDatabase> new_(const std::filesystem::path& path);
  /// The same over an already opened source (a file, bytes in memory, ...).
  [[nodiscard]] static DatResult<DatDatabase> from_source(std::shared_ptr<const FileExtPolyfill> source);

  /// The contents of file `id`, LZ-decompressed when its entry says so. `NotFound` for an id the
  /// directory does not hold; `Io` when its block chain runs off the end of the file.
  [[nodiscard]] DatResult<std::vector<std::uint8_t>> get_file(std::uint32_t id) const;

  /// `size` bytes of the block chain starting at `offset`, as stored (never decompressed).
  ///
  /// Each block gives up to `block_size` - 4 bytes after its link. The chain ends at a link of 0,
  /// whose block gives whatever is still owed, or as soon as nothing is owed, whatever the link
  /// says. A size larger than the whole file fails at once with the unexpected-end error, as the
  /// chain could not hold it: nothing is allocated for it.
  [[nodiscard]] DatResult<std::vector<std::uint8_t>> read_file_data(std::uint32_t offset, std::uint32_t size) const;

  [[nodiscard]] const DatHeader& header() const noexcept { return header_; }
  /// Every entry of every node, by id. When two nodes hold the same id, the one read later wins.
  [[nodiscard]] const absl::flat_hash_map<std::uint32_t, DatFileEntry>& directory() const noexcept {
    return directory_;
  }
  /// The directory's entries in ascending id order.
  [[nodiscard]] std::vector<DatFileEntry> sorted_entries() const;
  /// The file length taken when the database was opened.
  [[nodiscard]] std::uint64_t file_len() const noexcept { return file_len_; }

 private:
  DatDatabase() = default;

  struct Walk;
  // Reads the directory from the header's root offset into `directory_`.
  [[nodiscard]] DatResult<void> read_directory();
  // Reads the node at `offset`, its entries, then its children depth first in slot order.
  [[nodiscard]] DatResult<void> read_node(std::uint32_t offset, Walk& walk, std::size_t depth);
  [[nodiscard]] DatResult<void> check_chains_apart() const;

  std::shared_ptr<const FileExtPolyfill> source_;
  DatHeader header_;
  std::uint64_t file_len_ = 0;
  absl::flat_hash_map<std::uint32_t, DatFileEntry> directory_;
};

}  // namespace sorrelwick::dat
