// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The typed property store every object carries, and the read accessors the world and hosts use on it
/// (or on anything that holds one as `properties`). Server updates go through `apply`, which removes a
/// key set to an empty text, a zero data id or a null guid; `merge` and direct map writes store them.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sorrelwick/common/flat_map.hpp"
#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/property_keys.hpp"
#include "sorrelwick/common/property_update.hpp"

namespace sorrelwick::common {

/// The typed property values of one object: seven ordered maps, one per kind, each iterated in
/// ascending key id. A plain value: copies are deep and the store refers to nothing outside.
///
/// `apply` keeps an invariant that direct writes to the maps do not: `strings` holds no empty
/// text, `data_ids` no 0 and `instance_ids` no null guid (setting one of those removes the key).
struct WorldObjectProperties {
  FlatMap<PropertyInt, std::int32_t> ints;
  FlatMap<PropertyInt64, std::int64_t> int64s;
  FlatMap<PropertyBool, bool> bools;
  FlatMap<PropertyFloat, double> floats;
  FlatMap<PropertyString, std::string> strings;
  FlatMap<PropertyDataId, std::uint32_t> data_ids;
  FlatMap<PropertyInstanceId, Guid> instance_ids;

  /// Applies one update. Known keys insert or replace; an empty string, a zero data id or a null
  /// instance id removes the key instead. A raw update whose key turns out to be a member is
  /// applied as its known variant (the same removals included); any other raw update is dropped.
  void apply(PropertyUpdate update);

  /// Copies every entry of `other` into this store, replacing values under keys both hold; keys
  /// only this store has stay. Unlike `apply` it never removes: an empty string or a zero id in
  /// `other` is stored as it is.
  void merge(WorldObjectProperties other);

  /// True when all seven maps are empty.
  [[nodiscard]] bool empty() const noexcept;

  friend bool operator==(const WorldObjectProperties&, const WorldObjectProperties&) = default;
};

/// The store itself answers the property accessors...
[[nodiscard]] constexpr const WorldObjectProperties& property_store(const WorldObjectProperties& store) noexcept {
  return store;
}
/// ...and so does anything that holds one as its `properties` member (the entity does).
template <typename T>
  requires requires(const T& holder) {
    { holder.properties } -> std::convertible_to<const WorldObjectProperties&>;
  }
[[nodiscard]] constexpr const WorldObjectProperties& property_store(const T& holder) noexcept {
  return holder.properties;
}

/// Types the read accessors below work on: a store, or anything `property_store` finds one in.
template <typename T>
concept WorldObjectPropertyAccessors = requires(const T& t) {
  { property_store(t) } -> std::same_as<const WorldObjectProperties&>;
};

// The read accessors. Integer, 64-bit and float reads are present whenever the key is stored,
// a stored 0 included; a boolean reads false when absent; data ids and instance ids read as
// absent when missing or stored as 0 / the null guid.

template <WorldObjectPropertyAccessors T>
[[nodiscard]] std::optional<std::int32_t> get_int_prop(const T& holder, PropertyInt key) noexcept {
  const auto* v = property_store(holder).ints.get(key);
  return v != nullptr ? std::optional<std::int32_t>(*v) : std::nullopt;
}

template <WorldObjectPropertyAccessors T>
[[nodiscard]] std::optional<std::int64_t> get_int64_prop(const T& holder, PropertyInt64 key) noexcept {
  const auto* v = property_store(holder).int64s.get(key);
  return v != nullptr ? std::optional<std::int64_t>(*v) : std::nullopt;
}

template <WorldObjectPropertyAccessors T>
[[nodiscard]] std::optional<double> get_float_prop(const T& holder, PropertyFloat key) noexcept {
  const auto* v = property_store(holder).floats.get(key);
  return v != nullptr ? std::optional<double>(*v) : std::nullopt;
}

/// The text borrows from the store: valid until the store changes.
template <WorldObjectPropertyAccessors T>
[[nodiscard]] std::optional<std::string_view> get_string_prop(const T& holder, PropertyString key) noexcept {
  const auto* v = property_store(holder).strings.get(key);
  return v != nullptr ? std::optional<std::string_view>(*v) : std::nullopt;
}

template <WorldObjectPropertyAccessors T>
[[nodiscard]] bool get_bool_prop(const T& holder, PropertyBool key) noexcept {
  const auto* v = property_store(holder).bools.get(key);
  return v != nullptr && *v;
}

template <WorldObjectPropertyAccessors T>
[[nodiscard]] std::optional<std::uint32_t> get_data_prop(const T& holder, PropertyDataId key) noexcept {
  const auto* v = property_store(holder).data_ids.get(key);
  return v != nullptr && *v != 0 ? std::optional<std::uint32_t>(*v) : std::nullopt;
}

template <WorldObjectPropertyAccessors T>
[[nodiscard]] std::optional<Guid> get_instance_prop(const T& holder, PropertyInstanceId key) noexcept {
  const auto* v = property_store(holder).instance_ids.get(key);
  return v != nullptr && !v->is_null() ? std::optional<Guid>(*v) : std::nullopt;
}

}  // namespace sorrelwick::common
