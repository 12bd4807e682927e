// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The numeric conventions every subsystem shares: how floats round and convert to integers, how
/// 16-bit sequence counters compare across wrap-around, and how unsigned sums wrap. Keeping them in
/// one place means a statistic computed in the player model and one computed in a derived view
/// round the same way.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace sorrelwick::common {

/// Rounds to the nearest integer value, halves away from zero (2.5 -> 3, -2.5 -> -3).
/// `std::round` has exactly this rule; the wrapper names it so call sites say what they mean.
template <std::floating_point F>
[[nodiscard]] inline F round_half_away_from_zero(F value) noexcept {
  return std::round(value);
}

/// Converts a float to an integer type the way a saturating cast does: the fraction is truncated
/// towards zero, values beyond the range clamp to its ends (so negative values become 0 for
/// unsigned results) and NaN becomes 0. Never undefined, whatever the input.
template <std::integral I, std::floating_point F>
[[nodiscard]] constexpr I saturating_cast(F value) noexcept {
  if (value != value) {
    return 0;  // NaN
  }
  constexpr I lo = std::numeric_limits<I>::min();
  constexpr I hi = std::numeric_limits<I>::max();
  // 2^digits is the first value above the range; as a power of two it is exact in any float
  // type, whereas `hi` itself (2^31 - 1, 2^32 - 1, ...) is not.
  constexpr F above_range = [] {
    F v = 1;
    for (int i = 0; i < std::numeric_limits<I>::digits; ++i) v *= 2;
    return v;
  }();
  if (value <= static_cast<F>(lo)) {
    return lo;
  }
  if (value >= above_range) {
    return hi;
  }
  return static_cast<I>(value);  // in range: truncates towards zero
}

// Two rules compare 16-bit sequence counters across wrap-around. They differ on purpose in one
// case only: a counter exactly half the ring (32768) ahead of the stored one.

/// The staleness gate of the player's own server messages: a received counter is stale against
/// the stored one when stored - received, read as a signed 16-bit number, is at least 0. Equal
/// values are stale; a value 1 to 32768 steps ahead (with wrap-around) is fresh, so half the ring
/// ahead passes. Applies to the teleport and force-position gates of the player's `UpdatePosition`
/// and to the server-control gate of the player's non-autonomous `UpdateMotion`.
[[nodiscard]] constexpr bool sequence_is_stale(std::uint16_t received, std::uint16_t stored) noexcept {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(stored - received)) >= 0;
}

/// The order of sequence counters: `a` is newer than `b` when a - b, read as a signed 16-bit
/// number, is greater than 0. Equal counters are neither newer nor older, and counters 32768 apart
/// are older in both directions. Applies to the acceptance of positions relayed for other objects
/// and of the player's autonomous position, to whether such a position is forced, and to whether a
/// server position advanced the player's force-position sequence.
[[nodiscard]] constexpr bool sequence_is_newer(std::uint16_t a, std::uint16_t b) noexcept {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(a - b)) > 0;
}

/// Unsigned 32-bit addition that wraps modulo 2^32 (spelled out so no reader wonders whether an
/// overflow was intended).
[[nodiscard]] constexpr std::uint32_t wrapping_add(std::uint32_t a, std::uint32_t b) noexcept {
  return static_cast<std::uint32_t>(a + b);
}

/// Unsigned 32-bit subtraction that wraps modulo 2^32.
[[nodiscard]] constexpr std::uint32_t wrapping_sub(std::uint32_t a, std::uint32_t b) noexcept {
  return static_cast<std::uint32_t>(a - b);
}

}  // namespace sorrelwick::common
