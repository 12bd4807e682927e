// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Copying records from the game's data file into a packed asset archive: the records keep their
/// ids under "legacy/portal", typed by `DatFileType::from_id`; the system's own motion kinematics
/// asset may go beside them under "sorrelwick/core".

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "sorrelwick/dat/dat_database.hpp"
#include "sorrelwick/dat/error.hpp"

namespace sorrelwick::dat {

/// An inclusive range of record ids.
struct IdRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  friend bool operator==(const IdRange&, const IdRange&) = default;
};

/// What to copy, and how.
struct LegacyImportOptions {
  /// Records asked for by id; each must be in the data file (`NotFound` otherwise).
  std::vector<std::uint32_t> ids;
  /// Records asked for by range; a range may match nothing.
  std::vector<IdRange> ranges;
  /// With no ids and no ranges, every record of the data file is copied.

  /// The bytes of a motion kinematics asset to store as "sorrelwick/core" 0x4D4F544B (file type
  /// 0xFFFFFF01); they must decode as one (`BinRead` otherwise), and are stored as given.
  std::optional<std::vector<std::uint8_t>> motion_kinematics;
  /// Store payloads as Zstandard frames where that makes them smaller.
  bool compress = true;
  /// Called after each record with (records done, records in all); may be empty.
  std::function<void(std::size_t, std::size_t)> progress;
};

/// What a conversion wrote.
struct LegacyImportSummary {
  std::size_t records = 0;           ///< legacy records copied
  std::uint64_t payload_bytes = 0;   ///< their decompressed bytes, in all
  bool motion_kinematics = false;    ///< the motion kinematics asset was added
};

/// The ids `options` selects from `db`, ascending and without repeats.
[[nodiscard]] DatResult<std::vector<std::uint32_t>> select_legacy_ids(const DatDatabase& db,
                                                                      const LegacyImportOptions& options);

/// Writes a new archive at `path` from the selected records of `db` (read with `get_file`, so
/// LZ-compressed records are stored decompressed). Records are streamed one at a time; an
/// archive already at `path` is replaced only when the new one is complete.
[[nodiscard]] DatResult<LegacyImportSummary> build_archive_from_legacy(const DatDatabase& db,
                                                                       const std::filesystem::path& path,
                                                                       const LegacyImportOptions& options);

}  // namespace sorrelwick::dat
