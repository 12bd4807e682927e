// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The seven kinds of property key. Each is a closed set of the server's numeric ids; an id outside
/// the set is not a member and travels only inside the raw variants of `PropertyUpdate`.
///
///   kind                 valid ids
///   PropertyInt          1..390, 8007, 8030, 8041, 8042, 8043, 9008..9015
///   PropertyInt64        1..8
///   PropertyBool         0..130, 9001..9010
///   PropertyFloat        0..171, 8004, 8010..8018
///   PropertyString       1..52, 8006, 8031, 8032, 9001..9007
///   PropertyDataId       1..61, 8001, 8002, 8003, 8005, 8009, 8019..8030, 8044
///   PropertyInstanceId   1..45, 8000, 8008
///
/// Every id inside a listed range is a member. `PropertyInt` and `PropertyFloat` name all their
/// members (generated from tools/property_names/); the other five are referred to by number, with
/// a name only for the members the system uses, e.g. `PropertyBool{13}`.
///
/// Converting an id: `from_repr<PropertyFloat>(165)` gives the member or nothing; never
/// `static_cast` an id from outside, which would make a non-member.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

#include "sorrelwick/common/property_float.hpp"
#include "sorrelwick/common/property_int.hpp"

namespace sorrelwick::common {

/// 64-bit integer property keys, ids 1..8.
enum class PropertyInt64 : std::uint32_t {};

/// Boolean property keys, ids 0..130 and 9001..9010.
enum class PropertyBool : std::uint32_t {
  IgnoreCollisions = 11,
};

/// String property keys, ids 1..52, 8006, 8031, 8032 and 9001..9007.
enum class PropertyString : std::uint32_t {
  Name = 1,
};

/// Data-id property keys (references into the game's data files).
enum class PropertyDataId : std::uint32_t {};

/// Instance-id property keys (references to other objects), ids 1..45, 8000 and 8008.
enum class PropertyInstanceId : std::uint32_t {
  Container = 2,  ///< the holding container; absent or 0 means not contained
  Wielder = 3,    ///< the wielding creature; absent or 0 means not wielded
};

namespace detail {
constexpr bool in(std::uint32_t id, std::uint32_t lo, std::uint32_t hi) noexcept { return id >= lo && id <= hi; }
}  // namespace detail

/// Membership tests of the raw ids, one per kind, following the table above.
template <typename K>
struct PropertyKeyIds;

template <>
struct PropertyKeyIds<PropertyInt> {
  static constexpr bool contains(std::uint32_t id) noexcept {
    return detail::in(id, 1, 390) || id == 8007 || id == 8030 || detail::in(id, 8041, 8043) ||
           detail::in(id, 9008, 9015);
  }
};
template <>
struct PropertyKeyIds<PropertyInt64> {
  static constexpr bool contains(std::uint32_t id) noexcept { return detail::in(id, 1, 8); }
};
template <>
struct PropertyKeyIds<PropertyBool> {
  static constexpr bool contains(std::uint32_t id) noexcept { return id <= 130 || detail::in(id, 9001, 9010); }
};
template <>
struct PropertyKeyIds<PropertyFloat> {
  static constexpr bool contains(std::uint32_t id) noexcept {
    return id <= 171 || id == 8004 || detail::in(id, 8010, 8018);
  }
};
template <>
struct PropertyKeyIds<PropertyString> {
  static constexpr bool contains(std::uint32_t id) noexcept {
    return detail::in(id, 1, 52) || id == 8006 || id == 8031 || id == 8032 || detail::in(id, 9001, 9007);
  }
};
template <>
struct PropertyKeyIds<PropertyDataId> {
  static constexpr bool contains(std::uint32_t id) noexcept {
    return detail::in(id, 1, 61) || detail::in(id, 8001, 8003) || id == 8005 || id == 8009 ||
           detail::in(id, 8019, 8030) || id == 8044;
  }
};
template <>
struct PropertyKeyIds<PropertyInstanceId> {
  static constexpr bool contains(std::uint32_t id) noexcept {
    return detail::in(id, 1, 45) || id == 8000 || id == 8008;
  }
};

/// One of the seven key enumerations.
template <typename K>
concept PropertyKey = std::is_enum_v<K> && requires(std::uint32_t id) {
  { PropertyKeyIds<K>::contains(id) } -> std::same_as<bool>;
};

/// True when `id` is a member of `K`.
template <PropertyKey K>
[[nodiscard]] constexpr bool is_member(std::uint32_t id) noexcept {
  return PropertyKeyIds<K>::contains(id);
}

/// The member of `K` with discriminant `id`, or nothing when `id` is not a member.
template <PropertyKey K>
[[nodiscard]] constexpr std::optional<K> from_repr(std::uint32_t id) noexcept {
  if (!is_member<K>(id)) {
    return std::nullopt;
  }
  return static_cast<K>(id);
}

/// The server's id of a key.
template <PropertyKey K>
[[nodiscard]] constexpr std::uint32_t to_repr(K key) noexcept {
  return static_cast<std::uint32_t>(key);
}

/// The member's name ("EncumbranceVal" for `PropertyInt` 5), or nothing for a value that is not
/// a member.
[[nodiscard]] std::optional<std::string_view> name_of(PropertyInt key) noexcept;
/// The member's name ("ArmorModVsNether" for `PropertyFloat` 165), or nothing for a non-member.
[[nodiscard]] std::optional<std::string_view> name_of(PropertyFloat key) noexcept;
/// The name of one of the few members of the other five kinds that have one ("Container" for
/// `PropertyInstanceId` 2); nothing for the members known by number only, and for non-members.
[[nodiscard]] std::optional<std::string_view> name_of(PropertyInt64 key) noexcept;
[[nodiscard]] std::optional<std::string_view> name_of(PropertyBool key) noexcept;
[[nodiscard]] std::optional<std::string_view> name_of(PropertyString key) noexcept;
[[nodiscard]] std::optional<std::string_view> name_of(PropertyDataId key) noexcept;
[[nodiscard]] std::optional<std::string_view> name_of(PropertyInstanceId key) noexcept;

}  // namespace sorrelwick::common

/// The text form of `PropertyInt` and `PropertyFloat` is the member's name; a value that is not a
/// member (only reachable by casting) prints as "PropertyInt(391)".
template <typename K>
  requires std::same_as<K, sorrelwick::common::PropertyInt> || std::same_as<K, sorrelwick::common::PropertyFloat>
struct fmt::formatter<K> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(K key, Ctx& ctx) const {
    if (const auto name = sorrelwick::common::name_of(key)) {
      return fmt::formatter<std::string_view>::format(*name, ctx);
    }
    constexpr std::string_view kind =
        std::same_as<K, sorrelwick::common::PropertyInt> ? "PropertyInt" : "PropertyFloat";
    return fmt::formatter<std::string_view>::format(
        fmt::format("{}({})", kind, static_cast<std::uint32_t>(key)), ctx);
  }
};
