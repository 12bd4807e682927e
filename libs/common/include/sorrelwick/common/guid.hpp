// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The object identifier every layer shares: messages, the world's object table and property values
/// all name objects by `Guid`. A plain 32-bit value, hashable in std and Abseil containers, with one
/// fixed hex text form; 0 (`Guid::null()`) is never a real object.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

#include <fmt/format.h>

namespace sorrelwick::common {

/// The server's 32-bit identifier of an object. `Guid::null()` (0) means no object, and the same
/// 0 means "nowhere" in position fields.
class Guid {
 public:
  constexpr Guid() noexcept = default;
  constexpr explicit Guid(std::uint32_t value) noexcept : value_(value) {}

  /// The identifier 0: no object.
  [[nodiscard]] static constexpr Guid null() noexcept { return Guid{}; }

  [[nodiscard]] constexpr std::uint32_t value() const noexcept { return value_; }
  [[nodiscard]] constexpr bool is_null() const noexcept { return value_ == 0; }

  friend constexpr auto operator<=>(const Guid&, const Guid&) = default;

  template <typename H>
  friend H AbslHashValue(H state, const Guid& guid) {
    return H::combine(std::move(state), guid.value_);
  }

 private:
  std::uint32_t value_ = 0;
};

}  // namespace sorrelwick::common

template <>
struct std::hash<sorrelwick::common::Guid> {
  std::size_t operator()(const sorrelwick::common::Guid& g) const noexcept {
    return std::hash<std::uint32_t>{}(g.value());
  }
};

/// "0x" and eight upper-case hex digits: 0x5000000A, 0x0000001F.
template <>
struct fmt::formatter<sorrelwick::common::Guid> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const sorrelwick::common::Guid& g, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(fmt::format("0x{:08X}", g.value()), ctx);
  }
};
