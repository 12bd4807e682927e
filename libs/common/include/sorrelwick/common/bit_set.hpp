// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The game's 32-bit bit sets (physics state, usable locations, character options) share one
/// shape: a value type over the raw word with set operations, a list of named values in a fixed
/// order, and a diagnostic text form built from that list.

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace sorrelwick::common {

/// A named value of a bit set: one bit, a mask or a combination.
struct NamedBits {
  std::string_view name;
  std::uint32_t bits;
};

/// The text form of `bits` against `names` (in their declared order): a named value is printed
/// when all its bits are set and at least one of them is not yet covered by the names printed
/// before it, so single bits, listed first, win over the combinations that repeat them. Names
/// are joined by " | "; bits no name covers follow as one lower-case hex literal ("0x4000000").
/// The empty set is "0x0".
[[nodiscard]] std::string bit_set_text(std::uint32_t bits, std::span<const NamedBits> names);

/// Base of the bit-set types: `Derived` supplies `named_values()`. Unknown bits are kept as they
/// are (the server may set bits this list does not name).
template <typename Derived>
class BitSet32 {
 public:
  constexpr BitSet32() noexcept = default;
  constexpr explicit BitSet32(std::uint32_t bits) noexcept : bits_(bits) {}

  /// The set holding exactly `bits`, named or not.
  [[nodiscard]] static constexpr Derived from_bits_retain(std::uint32_t bits) noexcept { return Derived(bits); }

  [[nodiscard]] constexpr std::uint32_t bits() const noexcept { return bits_; }
  [[nodiscard]] constexpr bool is_empty() const noexcept { return bits_ == 0; }
  /// True when every bit of `other` is set here (always true for the empty set).
  [[nodiscard]] constexpr bool contains(Derived other) const noexcept {
    return (bits_ & other.bits()) == other.bits();
  }
  /// True when at least one bit of `other` is set here.
  [[nodiscard]] constexpr bool intersects(Derived other) const noexcept { return (bits_ & other.bits()) != 0; }

  constexpr void insert(Derived other) noexcept { bits_ |= other.bits(); }
  constexpr void remove(Derived other) noexcept { bits_ &= ~other.bits(); }
  constexpr void set(Derived other, bool on) noexcept {
    if (on) {
      insert(other);
    } else {
      remove(other);
    }
  }

  [[nodiscard]] std::string to_string() const { return bit_set_text(bits_, Derived::named_values()); }

  friend constexpr Derived operator|(Derived a, Derived b) noexcept { return Derived(a.bits() | b.bits()); }
  friend constexpr Derived operator&(Derived a, Derived b) noexcept { return Derived(a.bits() & b.bits()); }
  friend constexpr Derived operator^(Derived a, Derived b) noexcept { return Derived(a.bits() ^ b.bits()); }
  friend constexpr Derived operator~(Derived a) noexcept { return Derived(~a.bits()); }
  friend constexpr bool operator==(const BitSet32&, const BitSet32&) = default;

 private:
  std::uint32_t bits_ = 0;
};

/// A type built on `BitSet32`.
template <typename T>
concept BitSetType = std::derived_from<T, BitSet32<T>>;

}  // namespace sorrelwick::common

template <sorrelwick::common::BitSetType T>
struct fmt::formatter<T> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const T& value, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(value.to_string(), ctx);
  }
};
