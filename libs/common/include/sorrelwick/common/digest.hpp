// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// A 128-bit digest of bytes (XXH3-128): fast enough to run over a whole session as it is read,
/// and wide enough that two different inputs met in practice never share one. It names content
/// (the reference tables a world runs on, the lines a snapshot was taken after); it is not a
/// defence against someone who forges inputs on purpose.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace sorrelwick::common {

/// Sixteen bytes, the high half first, so that the text form reads as one number.
using Digest128 = std::array<std::uint8_t, 16>;

/// 32 lower-case hexadecimal digits.
[[nodiscard]] std::string to_hex(const Digest128& digest);
/// The digest of 32 hexadecimal digits (either case); nothing for any other text.
[[nodiscard]] bool digest_from_hex(std::string_view text, Digest128& out) noexcept;

/// A streaming digest: feed bytes in any number of pieces; the result depends only on the bytes
/// fed, in their order, not on how they were split.
class DigestStream {
 public:
  DigestStream();
  ~DigestStream();
  DigestStream(DigestStream&&) noexcept;
  DigestStream& operator=(DigestStream&&) noexcept;
  DigestStream(const DigestStream&) = delete;
  DigestStream& operator=(const DigestStream&) = delete;

  void update(std::span<const std::uint8_t> bytes) noexcept;
  void update(std::string_view text) noexcept;
  /// The digest of everything fed so far (feeding may go on).
  [[nodiscard]] Digest128 digest() const noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// The digest of `bytes` in one call.
[[nodiscard]] Digest128 digest_of(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace sorrelwick::common
