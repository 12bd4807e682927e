// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/error_context.hpp"

#include <fmt/format.h>

#include "sorrelwick/dat/dat_database.hpp"

namespace sorrelwick::dat {

std::string open_failure_text(const std::filesystem::path& path, DataFileKind wanted, const DatError& error,
                              std::string_view other_kind_hint) {
  // The reader could not open the path itself: its text names the path and the reason.
  if (error.kind() == DatError::Kind::PathError) return error.to_string();
  const std::string shown = path.string();
  const auto other_kind = [&](std::string_view not_what, std::string_view is_what) {
    return fmt::format("{}: not {} (it is {}{}{})", shown, not_what, is_what, other_kind_hint.empty() ? "" : "; ",
                       other_kind_hint);
  };
  const bool starts_as_archive = detect_data_file_kind(path) == DataFileKind::Archive;
  if (wanted == DataFileKind::Archive) {
    if (starts_as_archive) return fmt::format("{}: {}", shown, error.to_string());
    if (DatDatabase::new_(path)) return other_kind("an asset archive", "a legacy data file");
  } else if (starts_as_archive) {
    return other_kind("a legacy data file", "an asset archive");
  }
  return fmt::format("{}: not a legacy data file or an asset archive ({})", shown, error.to_string());
}

std::string entry_failure_text(const std::filesystem::path& path, const SwaReader& archive, std::string_view label,
                               std::uint32_t id, const DatError& error) {
  if (error.kind() != DatError::Kind::NotFound) return fmt::format("{}: {}", path.string(), error.to_string());
  std::string text = fmt::format("{}: no entry 0x{:08X} in namespace \"{}\"", path.string(), id, label);
  std::string held;
  for (const auto& span : archive.spans()) {
    if (span.namespace_.as_str() == label) return text;
    if (span.entry_count == 0) continue;
    if (!held.empty()) held += ", ";
    held += span.namespace_.as_str();
  }
  return text + (held.empty() ? " (the archive holds no entries)" : fmt::format(" (the archive holds {})", held));
}

std::string record_failure_text(const std::filesystem::path& path, std::uint32_t id, const DatError& error) {
  if (error.kind() == DatError::Kind::NotFound) return fmt::format("{}: no record 0x{:08X}", path.string(), id);
  return fmt::format("{}: {}", path.string(), error.to_string());
}

}  // namespace sorrelwick::dat
