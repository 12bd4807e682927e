// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The error of decoding the fixed little-endian layouts of game records: what failed, at which byte
/// offset of the buffer, and inside which fields and records. Decoders return it in a `BinResult`
/// rather than throw it; each enclosing parser adds its own frame with `with_context` on the way out,
/// and `DatError` carries it as its BinRead kind.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "sorrelwick/dat/io_error.hpp"

namespace sorrelwick::dat {

/// A failure to decode a fixed little-endian binary layout.
///
/// Carries what went wrong, the byte position in the buffer being decoded, and the chain of
/// fields being parsed when it happened (innermost first), so a message names the failing
/// field and record: "While parsing field 'level_count' in XpTable".
class BinReadError {
 public:
  enum class Kind {
    Io,         ///< the buffer ended early, or the source failed
    Assertion,  ///< a value broke a rule of the layout (a count out of range, a bad length size)
    BadMagic,   ///< a magic number did not match
    NoVariant,  ///< none of the alternatives of a tagged layout could be read
  };

  /// Why one alternative of a tagged layout was not taken: its guard failed, or its fields could
  /// not be read.
  struct VariantFailure {
    std::string variant;
    std::string reason;
    friend bool operator==(const VariantFailure&, const VariantFailure&) = default;
  };

  [[nodiscard]] static BinReadError io(IoError error, std::uint64_t position);
  [[nodiscard]] static BinReadError assertion(std::string message, std::uint64_t position);
  [[nodiscard]] static BinReadError bad_magic(std::string found, std::uint64_t position);
  /// No alternative of `type` could be read at `position`; `failures` says why, one per
  /// alternative in the order they were tried.
  [[nodiscard]] static BinReadError no_variant(std::string_view type, std::vector<VariantFailure> failures,
                                               std::uint64_t position);

  /// Adds an enclosing frame; frames are kept innermost first.
  [[nodiscard]] BinReadError with_context(std::string frame) &&;

  [[nodiscard]] Kind kind() const noexcept { return kind_; }
  [[nodiscard]] std::uint64_t position() const noexcept { return position_; }
  /// The bare message, without position or context.
  [[nodiscard]] const std::string& message() const noexcept { return message_; }
  [[nodiscard]] const IoError* io_error() const noexcept { return kind_ == Kind::Io ? &io_ : nullptr; }
  [[nodiscard]] const std::vector<std::string>& context() const noexcept { return context_; }
  /// For `Kind::NoVariant`, why each alternative failed; empty otherwise.
  [[nodiscard]] const std::vector<VariantFailure>& variant_failures() const noexcept { return variants_; }

  /// The display text. For an I/O failure without context, the I/O error's own text
  /// ("failed to fill whole buffer"); an assertion adds its position ("... at 0x1C"); a failed
  /// tagged layout lists each alternative's reason on its own line ("  Enchantment: ...").
  /// Each context frame follows on its own line.
  [[nodiscard]] std::string to_string() const;

  friend bool operator==(const BinReadError&, const BinReadError&) = default;

 private:
  BinReadError(Kind kind, IoError io, std::string message, std::uint64_t position)
      : kind_(kind), io_(std::move(io)), message_(std::move(message)), position_(position) {}

  Kind kind_;
  IoError io_;
  std::string message_;
  std::uint64_t position_;
  std::vector<std::string> context_;
  std::vector<VariantFailure> variants_;
};

}  // namespace sorrelwick::dat

template <>
struct fmt::formatter<sorrelwick::dat::BinReadError> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const sorrelwick::dat::BinReadError& e, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(e.to_string(), ctx);
  }
};
