// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/error_context.hpp"

#include <array>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "sorrelwick/dat/binary_reader.hpp"
#include "sorrelwick/dat/dat_database.hpp"

namespace sorrelwick::dat {

namespace {

// Whether the file's header could be a legacy data file's: the file holds the whole header, its
// block size leaves room for contents and fits the file, and its root node (if any) lies past the
// header inside the file. Text or any other kind of file fails this; a legacy file damaged past
// its header passes, and is reported as damaged rather than as something else.
bool has_legacy_header(const std::filesystem::path& path) {
  std::error_code ec;
  const auto length = std::filesystem::file_size(path, ec);
  if (ec || length < DatHeader::kOffset + DatHeader::kSize) return false;
  std::ifstream in(path, std::ios::binary);
  std::array<std::uint8_t, DatHeader::kSize> raw{};
  in.seekg(static_cast<std::streamoff>(DatHeader::kOffset));
  if (!in.read(reinterpret_cast<char*>(raw.data()), raw.size())) return false;
  BinaryReader reader(raw);
  const auto header = DatHeader::read(reader);
  if (!header) return false;
  constexpr std::uint32_t kLinkSize = 4;
  const bool block_fits = header->block_size > kLinkSize && header->block_size <= length;
  const bool root_fits = header->root_offset == 0 ||
                         (header->root_offset >= DatHeader::kOffset + DatHeader::kSize && header->root_offset < length);
  return block_fits && root_fits;
}

}  // namespace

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
  } else if (has_legacy_header(path)) {
    return fmt::format("{}: {}", shown, error.to_string());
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
