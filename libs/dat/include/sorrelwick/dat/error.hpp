// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The error of the dat library's entry points, `DatError`, and `DatResult<T>`, the `tl::expected`
/// that opening, reading and writing databases and archives return; failures are returned, never
/// thrown. Record decoders report the narrower `BinReadError`, which converts implicitly, as does
/// `IoError`. Each kind has its own payload struct, whose comment gives the fixed display text.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include <fmt/format.h>
#include <tl/expected.hpp>

#include "sorrelwick/common/error_variant.hpp"
#include "sorrelwick/dat/bin_read_error.hpp"
#include "sorrelwick/dat/io_error.hpp"

namespace sorrelwick::dat {

/// The payload of each `DatError` kind. The comment on each gives its display text; `{:08X}` is
/// an id as eight upper-case hex digits without prefix.
namespace dat_error {
struct Io { IoError error; };                      ///< "IO error: {}"
struct BinRead { BinReadError error; };            ///< "Binary read error: {}"
struct NotFound { std::uint32_t id; };             ///< "File ID {:08X} not found in provider"
struct DuplicateId { std::uint32_t id; };          ///< "Duplicate File ID {:08X} detected"
struct DuplicateNamespacedId {                     ///< "Duplicate namespaced file {}:{:08X} detected"
  std::string namespace_label;
  std::uint32_t file_id;
};
struct InvalidMagic { std::string format; };        ///< "Invalid magic for format: {}"
struct UnsupportedVersion { std::uint32_t version; };///< "Unsupported version: {}"
struct InvalidNamespace { std::string message; };   ///< "Invalid namespace: {}"
struct Corruption { std::string message; };         ///< "Corruption detected: {}"
struct DecompressionFailed { std::uint32_t id; };   ///< "Failed to recover compressed file {:08X}"
struct PathError {                                  ///< "Failed to open file at {}: {}"
  std::string path;
  IoError source;
};
struct Other { std::string message; };              ///< "Other error: {}"
}  // namespace dat_error

/// The errors of the game-data readers and writers: a kind with its payload.
class DatError : public common::ErrorVariant<DatError, dat_error::Io, dat_error::BinRead, dat_error::NotFound,
                                              dat_error::DuplicateId, dat_error::DuplicateNamespacedId,
                                              dat_error::InvalidMagic, dat_error::UnsupportedVersion,
                                              dat_error::InvalidNamespace, dat_error::Corruption,
                                              dat_error::DecompressionFailed, dat_error::PathError,
                                              dat_error::Other> {
 public:
  /// In the same order as the alternatives of `Variant`.
  enum class Kind {
    Io,
    BinRead,
    NotFound,
    DuplicateId,
    DuplicateNamespacedId,
    InvalidMagic,
    UnsupportedVersion,
    InvalidNamespace,
    Corruption,
    DecompressionFailed,
    PathError,
    Other,
  };

  using ErrorVariant::ErrorVariant;

  DatError(IoError error) : ErrorVariant(dat_error::Io{std::move(error)}) {}          // NOLINT
  DatError(BinReadError error) : ErrorVariant(dat_error::BinRead{std::move(error)}) {}  // NOLINT

  [[nodiscard]] static DatError corruption(std::string message) {
    return dat_error::Corruption{std::move(message)};
  }

  /// The display text of the error (see the payload types).
  [[nodiscard]] std::string to_string() const;
};

template <typename T>
using DatResult = tl::expected<T, DatError>;

}  // namespace sorrelwick::dat

template <>
struct fmt::formatter<sorrelwick::dat::DatError> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const sorrelwick::dat::DatError& e, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(e.to_string(), ctx);
  }
};
