// SPDX-License-Identifier: MIT
#pragma once

// Writing any described value as JSON: one generic function over the value's type, with the
// scalar forms from json_out.hpp. Optional fields that are absent are left out of their object;
// an absent value anywhere else (a shared payload, an optional array element) is `null`.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "fields.hpp"
#include "json_out.hpp"
#include "sorrelwick/common/boxed.hpp"
#include "sorrelwick/common/flat_map.hpp"
#include "sorrelwick/common/physics_state.hpp"
#include "sorrelwick/protocol/motion_stance.hpp"
#include "sorrelwick/world/entity/motion_snapshot.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/spatial/body_id.hpp"

// Internal to the library: kept out of a shared build's exports.
#pragma GCC visibility push(hidden)
namespace sorrelwick::replay::detail {

// Turns a value into JSON text, with its static type choosing one branch of `write_value` at
// compile time. Containers, pairs, variants and boxed or optional values call `write_value` again
// for what they hold, and a described record goes through `write_fields`, which calls it for each
// field it keeps. All of it is appended in order to one buffer owned by the caller. The traits are
// false by default and true for the listed templates; with the two concepts they pick the branch,
// so the order of the tests matters where a type fits several.
template <typename T>
inline constexpr bool is_optional_v = false;
template <typename T>
inline constexpr bool is_optional_v<std::optional<T>> = true;
template <typename T>
inline constexpr bool is_optional_v<common::BoxedOptional<T>> = true;

/// A value kept out of line reads and writes as the value itself.
template <typename T>
inline constexpr bool is_boxed_v = false;
template <typename T>
inline constexpr bool is_boxed_v<common::Boxed<T>> = true;

template <typename T>
inline constexpr bool is_shared_v = false;
template <typename T>
inline constexpr bool is_shared_v<std::shared_ptr<T>> = true;

template <typename T>
inline constexpr bool is_vector_v = false;
template <typename T>
inline constexpr bool is_vector_v<std::vector<T>> = true;

template <typename T>
inline constexpr bool is_array_v = false;
template <typename T, std::size_t N>
inline constexpr bool is_array_v<std::array<T, N>> = true;

template <typename T>
inline constexpr bool is_pair_v = false;
template <typename A, typename B>
inline constexpr bool is_pair_v<std::pair<A, B>> = true;

template <typename T>
inline constexpr bool is_flat_map_v = false;
template <typename K, typename V>
inline constexpr bool is_flat_map_v<common::FlatMap<K, V>> = true;
// A section view is iterated as key and value like the map itself, so both share one JSON form.
template <typename K, bool Mutable>
inline constexpr bool is_flat_map_v<common::PropertySectionView<K, Mutable>> = true;

template <typename T>
inline constexpr bool is_variant_v = false;
template <typename... Ts>
inline constexpr bool is_variant_v<std::variant<Ts...>> = true;

/// Byte buffers travel as hex strings.
template <typename T>
inline constexpr bool is_bytes_v = false;
// This type also satisfies `is_vector_v`, so `write_value` must test for bytes before it tests for
// vectors.
template <>
inline constexpr bool is_bytes_v<std::vector<std::uint8_t>> = true;
template <std::size_t N>
inline constexpr bool is_bytes_v<std::array<std::uint8_t, N>> = true;

/// Types with a hand-written form (defined in fields_write.cpp). The deleted template keeps a
/// value from converting into one of them (a property update's alternatives would).
template <typename T>
void write_special(fmt::memory_buffer& out, const T& v) = delete;
void write_special(fmt::memory_buffer& out, common::PhysicsState v);
void write_special(fmt::memory_buffer& out, protocol::MotionStance v);
void write_special(fmt::memory_buffer& out, world::entity::OrderedMotionSpeed v);
void write_special(fmt::memory_buffer& out, const world::spatial::SpatialBodyId& v);
void write_special(fmt::memory_buffer& out, const common::PropertyUpdate& v);
void write_special(fmt::memory_buffer& out, const world::entity::EntityMotionDirective& v);

// For a type without its own overload the deleted template is the best match, which makes the call
// ill-formed and the concept false. A new overload must be declared above this line: for types of
// other namespaces, lookup would not find a later one.
template <typename T>
concept Special = requires(fmt::memory_buffer& out, const T& v) { write_special(out, v); };

std::string_view enum_name(world::events::DoorState v);
std::string_view enum_name(world::events::RuntimeBodyResetCause v);
std::string_view enum_name(world::state::FellowshipActivityKind v);

/// Named enumerations write their name; others (property keys, stat ids) their number.
template <typename E>
concept NamedEnum = requires(E e) {
  { enum_name(e) } -> std::convertible_to<std::string_view>;
};

// Declared ahead because `write_fields` and `write_value` call each other.
template <typename T>
void write_value(fmt::memory_buffer& out, const T& v);

// Writes the fields without the braces, which are the caller's. `first` is a reference so that the
// comma state outlives the call and the same object can be continued.
template <typename T>
void write_fields(fmt::memory_buffer& out, const T& v, bool& first) {
  Fields<T>::each(v, [&](const FieldName& name, const auto& member) {
    using M = std::remove_cvref_t<decltype(member)>;
    // The return leaves only the lambda, so an absent field writes neither name nor comma and
    // `first` stays as it was. With a absent, b = 2 and c = 3, b is still written as the first
    // field and c after a comma.
    if constexpr (is_optional_v<M>) {
      if (!member) return;
    }
    write_raw(out, first ? name.first() : name.after_comma);
    first = false;
    write_value(out, member);
  });
}

template <typename T>
void write_value(fmt::memory_buffer& out, const T& v) {
  // Tested first, so a hand-written form wins even for a type that a later branch would also
  // accept.
  if constexpr (Special<T>) {
    write_special(out, v);
  } else if constexpr (std::is_same_v<T, bool>) {
    // `bool` counts as an integral type, so it has to be caught before that branch, which would
    // write 1 or 0.
    write_raw(out, v ? "true" : "false");
  } else if constexpr (std::is_same_v<T, common::Guid>) {
    write_guid(out, v);
  } else if constexpr (std::is_same_v<T, float>) {
    write_float(out, v);
  } else if constexpr (std::is_same_v<T, double>) {
    write_double(out, v);
  } else if constexpr (std::is_integral_v<T>) {
    // The unary plus promotes narrow integers to `int`, so a `std::uint8_t` of 65 is passed on as
    // the number 65 and not as a character type.
    write_int(out, +v);
  } else if constexpr (std::is_enum_v<T>) {
    if constexpr (NamedEnum<T>) {
      write_string(out, enum_name(v));
    } else {
      write_int(out, static_cast<std::underlying_type_t<T>>(v));
    }
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    write_text(out, v);
  } else if constexpr (is_boxed_v<T>) {
    write_value(out, v.get());
  } else if constexpr (is_optional_v<T> || is_shared_v<T>) {
    // `write_fields` has already dropped absent optional fields, but a null shared pointer in a
    // field does reach this branch and keeps its name.
    if (v) {
      write_value(out, *v);
    } else {
      write_raw(out, "null");
    }
  } else if constexpr (is_bytes_v<T>) {
    write_hex(out, v);
  } else if constexpr (is_pair_v<T>) {
    out.push_back('[');
    write_value(out, v.first);
    out.push_back(',');
    write_value(out, v.second);
    out.push_back(']');
  } else if constexpr (is_flat_map_v<T>) {
    // Keys need not be strings, so a map is a list of pairs in its own iteration order, not an
    // object: 1 to 10 and 2 to 20 gives [[1,10],[2,20]], and an empty map gives [].
    out.push_back('[');
    bool first = true;
    for (const auto& [key, value] : v) {
      if (!first) out.push_back(',');
      first = false;
      out.push_back('[');
      write_value(out, key);
      out.push_back(',');
      write_value(out, value);
      out.push_back(']');
    }
    out.push_back(']');
  } else if constexpr (is_variant_v<T>) {
    // An object with one member, whose name tells a reader which alternative is held. Each
    // alternative needs an `AlternativeName`, or this does not compile.
    std::visit(
        [&](const auto& alternative) {
          out.push_back('{');
          write_string(out, AlternativeName<std::remove_cvref_t<decltype(alternative)>>::value);
          out.push_back(':');
          write_value(out, alternative);
          out.push_back('}');
        },
        v);
  } else if constexpr (is_vector_v<T> || is_array_v<T>) {
    out.push_back('[');
    bool first = true;
    for (const auto& element : v) {
      if (!first) out.push_back(',');
      first = false;
      write_value(out, element);
    }
    out.push_back(']');
  } else {
    // The condition depends on T, so it fails only when a type that no branch accepts is really
    // written.
    static_assert(Described<T>, "describe this record in fields.hpp");
    out.push_back('{');
    // Each record starts its own comma state, so nesting cannot disturb the outer object; a record
    // with all its fields absent becomes {}.
    bool first = true;
    write_fields(out, v, first);
    out.push_back('}');
  }
}

}  // namespace sorrelwick::replay::detail
#pragma GCC visibility pop
