// SPDX-License-Identifier: MIT
#pragma once

// What every portal record reader does around its layout: decode from bytes, surfacing a read
// failure as `DatError::BinRead`, and fetch the bytes from the archive first.

#include <span>

#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/binary_reader.hpp"
#include "sorrelwick/dat/error.hpp"

// Internal to the library: kept out of a shared build's exports.
#pragma GCC visibility push(hidden)
namespace sorrelwick::dat::detail {

template <typename T>
DatResult<T> record_from_bytes(std::span<const std::uint8_t> bytes) {
  BinaryReader cursor(bytes);
  auto record = T::read(cursor);
  if (!record) {
    return tl::unexpected(DatError(std::move(record.error())));
  }
  return std::move(*record);
}

/// The record stored under "legacy/portal" and `T::kId`.
template <typename T>
DatResult<T> legacy_record_from_archive(const SwaReader& archive) {
  auto bytes = archive.get_file_in_namespace(kLegacyPortalNamespace, T::kId);
  if (!bytes) {
    return tl::unexpected(std::move(bytes.error()));
  }
  return record_from_bytes<T>(*bytes);
}

}  // namespace sorrelwick::dat::detail
#pragma GCC visibility pop
