// SPDX-License-Identifier: MIT
#pragma once

// Small helpers shared by the scenario files.

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "sorrelwick/fixtures/files.hpp"
#include "sorrelwick/scenarios/scenario.hpp"

namespace sorrelwick::scenarios::support {

using fixtures::read_file;
using fixtures::write_file;

/// Fails unless `result` holds an error whose display text is exactly `text`.
template <typename T, typename E>
void expect_error(const tl::expected<T, E>& result, std::string_view text, std::string_view what) {
  if (result) {
    Check::fail(fmt::format("{}: expected the error \"{}\", but it succeeded", what, text));
  }
  Check::equal(result.error().to_string(), std::string(text), what);
}

/// Returns the value, or fails with the error's text.
template <typename T, typename E>
T expect_ok(tl::expected<T, E> result, std::string_view what) {
  if (!result) {
    Check::fail(fmt::format("{}: {}", what, result.error().to_string()));
  }
  if constexpr (!std::is_void_v<T>) {
    return std::move(*result);
  }
}

/// The distance between two finite floats in units in the last place (0 when equal, +0 and -0
/// included).
inline std::uint32_t ulp_distance(float a, float b) {
  const auto ordered = [](float f) {
    const auto bits = std::bit_cast<std::int32_t>(f);
    // Map the sign-magnitude encoding onto one monotonic integer line.
    return bits < 0 ? static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min() - bits) : static_cast<std::int64_t>(bits);
  };
  const std::int64_t d = ordered(a) - ordered(b);
  return static_cast<std::uint32_t>(d < 0 ? -d : d);
}

/// Fails unless `actual` lies within `ulps` units in the last place of `expected` (a value the
/// documentation prints rounded, written as a float literal).
inline void expect_float(float actual, float expected, std::string_view what, std::uint32_t ulps = 4) {
  if (std::isnan(actual) || std::isnan(expected) || ulp_distance(actual, expected) > ulps) {
    Check::fail(fmt::format("{}: expected {} (within {} ulp), got {}", what, expected, ulps, actual));
  }
}

/// An optional as text: the value, or "nothing".
template <typename T>
std::string describe(const std::optional<T>& value) {
  return value ? fmt::format("{}", *value) : std::string("nothing");
}

}  // namespace sorrelwick::scenarios::support
