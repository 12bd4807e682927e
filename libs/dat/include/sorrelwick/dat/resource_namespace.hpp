// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The namespace label that, with a 32-bit id, addresses an entry of the packed archive. A value is
/// checked when it is made, from text with `new_` or from an archive's 32-byte field with `from_bytes`;
/// a bad label is an InvalidNamespace `DatError`, so every value that exists is a valid label.

#include <array>
#include <compare>
#include <cstdint>
#include <span>
#include <string_view>

#include "sorrelwick/dat/error.hpp"

namespace sorrelwick::dat {

/// A namespace label of the packed archive in its fixed 32-byte form: the label's UTF-8 bytes,
/// then zero bytes. A valid label is 1 to 32 bytes long, valid UTF-8 and free of zero bytes.
///
/// Equality, hashing and ordering are those of the 32-byte array, compared as unsigned bytes;
/// for zero-padded labels this is the byte order of the labels with a shorter prefix first.
class ResourceNamespace {
 public:
  static constexpr std::size_t kMaxLen = 32;
  using Bytes = std::array<std::uint8_t, kMaxLen>;

  /// Checks, in order: empty ("namespace label cannot be empty"), longer than 32 bytes
  /// ("namespace label '{}' exceeds 32 bytes"), a zero byte ("namespace label '{}' contains a
  /// NUL byte"), and (for labels that do not come from checked text) valid UTF-8.
  [[nodiscard]] static DatResult<ResourceNamespace> new_(std::string_view label);

  /// Checks, in order: a non-zero byte after the first zero byte, an empty label, valid UTF-8.
  [[nodiscard]] static DatResult<ResourceNamespace> from_bytes(std::span<const std::uint8_t, kMaxLen> bytes);

  /// The label: the bytes before the first zero byte (all 32 when there is none).
  [[nodiscard]] std::string_view as_str() const noexcept;
  [[nodiscard]] const Bytes& bytes() const noexcept { return bytes_; }

  friend bool operator==(const ResourceNamespace&, const ResourceNamespace&) = default;
  friend std::strong_ordering operator<=>(const ResourceNamespace& a, const ResourceNamespace& b) {
    return a.bytes_ <=> b.bytes_;  // std::array of uint8_t: unsigned lexicographic
  }
  template <typename H>
  friend H AbslHashValue(H h, const ResourceNamespace& ns) {
    return H::combine_contiguous(std::move(h), ns.bytes_.data(), ns.bytes_.size());
  }

 private:
  explicit ResourceNamespace(const Bytes& bytes) : bytes_(bytes) {}
  Bytes bytes_;
};

}  // namespace sorrelwick::dat
