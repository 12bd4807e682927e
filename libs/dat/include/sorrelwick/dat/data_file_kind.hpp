// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Which of the two data-file formats a file holds, told by its content. The one place that
/// decides it: everything that opens "a data file, either kind" asks here.

#include <filesystem>
#include <string_view>

namespace sorrelwick::dat {

enum class DataFileKind {
  /// A packed asset archive: the file starts with the archive magic "SWA\0".
  Archive,
  /// Anything else: taken for a legacy data file, whose reader then says what is wrong with it
  /// (a missing or unreadable file included).
  LegacyDat,
};

/// "archive" or "legacy data file".
[[nodiscard]] std::string_view to_string(DataFileKind kind) noexcept;

/// The kind of the file at `path`, from its first four bytes. A file that cannot be opened or
/// read, or is shorter than the magic, is `LegacyDat`: opening it as such reports the real error.
[[nodiscard]] DataFileKind detect_data_file_kind(const std::filesystem::path& path);

}  // namespace sorrelwick::dat
