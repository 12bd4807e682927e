// SPDX-License-Identifier: MIT
#pragma once

// The layout of every value a snapshot holds, as one `field(io, value)` per type over the
// encoder and the decoder of codec.hpp (docs/snapshot-format.md lists the same layouts). Maps
// and sets are written ascending by key whatever their store, so the bytes never depend on
// hash-map order; the decoder refuses keys that are not strictly ascending.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "codec.hpp"
#include "sorrelwick/common/aabb.hpp"
#include "sorrelwick/common/boxed.hpp"
#include "sorrelwick/common/character_options.hpp"
#include "sorrelwick/common/flat_map.hpp"
#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/physics_state.hpp"
#include "sorrelwick/common/position.hpp"
#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/common/triangle.hpp"
#include "sorrelwick/common/vector3.hpp"
#include "sorrelwick/protocol/enchantment.hpp"
#include "sorrelwick/protocol/identify.hpp"
#include "sorrelwick/protocol/motion_stance.hpp"
#include "sorrelwick/world/book/book_data.hpp"
#include "sorrelwick/world/entity/entity.hpp"
#include "sorrelwick/world/entity/motion_snapshot.hpp"
#include "sorrelwick/world/identify/appraisal_data.hpp"
#include "sorrelwick/world/motion/self_movement.hpp"
#include "sorrelwick/world/player/derived_stats_data.hpp"
#include "sorrelwick/world/player/player_state.hpp"
#include "sorrelwick/world/player/stat_records.hpp"
#include "sorrelwick/world/spatial/body.hpp"
#include "sorrelwick/world/spatial/body_id.hpp"
#include "sorrelwick/world/spatial/geometry_entries.hpp"
#include "sorrelwick/world/state/entity_lifecycle.hpp"
#include "sorrelwick/world/state/fellowship_state.hpp"
#include "sorrelwick/world/state/trade_state.hpp"
#include "sorrelwick/world/vendor/vendor_state.hpp"

namespace sorrelwick::world::snapshot::detail {

// Tripwires: a member added to any record a snapshot carries changes its size, and a snapshot
// that does not write the new member loses it silently. When one of these fails, write the
// member in its `field` below (and in docs/snapshot-format.md), then update the size. (The sizes
// are those of the x86-64 standard library the project builds with, for GCC and Clang alike.)
#if defined(__x86_64__) && defined(__GLIBCXX__)
static_assert(sizeof(entity::Entity) == 128);
static_assert(sizeof(entity::EntityMotionSnapshot) == 68);
static_assert(sizeof(book::BookData) == 144);
static_assert(sizeof(book::BookPage) == 120);
static_assert(sizeof(identify::AppraisalData) == 320);
static_assert(sizeof(protocol::WeaponProfile) == 64);
static_assert(sizeof(protocol::CreatureProfile) == 80);
static_assert(sizeof(player::PlayerState) == 576);
static_assert(sizeof(protocol::Enchantment) == 80);
static_assert(sizeof(player::DerivedStatsData) == 112);
static_assert(sizeof(player::AttributeRecord) == 32);
static_assert(sizeof(player::VitalRecord) == 36);
static_assert(sizeof(player::SkillRecord) == 44);
static_assert(sizeof(state::EntityLifecycleState) == 24);
static_assert(sizeof(state::TradeState) == 72);
static_assert(sizeof(state::TradeSideState) == 32);
static_assert(sizeof(state::FellowshipState) == 112);
static_assert(sizeof(state::FellowshipMemberState) == 80);
static_assert(sizeof(vendor::VendorState) == 80);
static_assert(sizeof(vendor::CoreVendorItem) == 344);
static_assert(sizeof(motion::SelfMovementCapabilities) == 72);
static_assert(sizeof(spatial::SpatialBody) == 128);
static_assert(sizeof(spatial::BuildingAabbEntry) == 40);
static_assert(sizeof(spatial::StaticAabbEntry) == 28);
#endif

// ---- Numbers, texts, enumerations ------------------------------------------------------------

template <typename IO, typename T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
[[gnu::always_inline]] inline void field(IO& io, T& v) {
  io.num(v);
}
template <typename IO>
[[gnu::always_inline]] inline void field(IO& io, bool& v) {
  io.boolean(v);
}
template <typename IO>
void field(IO& io, std::string& v) {
  io.text(v);
}

/// An enumeration of a fixed width, by its underlying value; `max` bounds the values that mean
/// something (the decoder refuses others). Keys of open vocabularies take any value.
template <typename IO, typename E>
  requires std::is_enum_v<E>
[[gnu::always_inline]] inline void enum_field(IO& io, E& v, std::underlying_type_t<E> max = std::numeric_limits<std::underlying_type_t<E>>::max()) {
  auto raw = static_cast<std::underlying_type_t<E>>(v);
  io.num(raw);
  if constexpr (IO::kReading) {
    if (raw > max) io.fail("an enumeration value is out of range");
    v = static_cast<E>(raw);
  }
}

template <typename IO>
[[gnu::always_inline]] inline void field(IO& io, common::Guid& g) {
  auto v = g.value();
  io.num(v);
  if constexpr (IO::kReading) g = common::Guid{v};
}

template <typename IO, typename Derived>
[[gnu::always_inline]] inline void bits_field(IO& io, Derived& b) {
  auto v = b.bits();
  io.num(v);
  if constexpr (IO::kReading) b = Derived::from_bits_retain(v);
}

template <typename IO>
[[gnu::always_inline]] inline void field(IO& io, protocol::MotionStance& s) {
  auto v = s.value();
  io.num(v);
  if constexpr (IO::kReading) s = protocol::MotionStance::from_value(v);
}

template <typename IO>
[[gnu::always_inline]] inline void field(IO& io, entity::OrderedMotionSpeed& s) {
  auto v = s.to_f32();
  io.num(v);
  if constexpr (IO::kReading) s = entity::OrderedMotionSpeed::from_f32(v);
}

// ---- Geometry ---------------------------------------------------------------------------------

template <typename IO>
[[gnu::always_inline]] inline void field(IO& io, common::Vector3& v) {
  io.num(v.x);
  io.num(v.y);
  io.num(v.z);
}
template <typename IO>
[[gnu::always_inline]] inline void field(IO& io, common::Quaternion& q) {
  io.num(q.w);
  io.num(q.x);
  io.num(q.y);
  io.num(q.z);
}
template <typename IO>
[[gnu::always_inline]] inline void field(IO& io, common::WorldPosition& p) {
  io.num(p.landblock_id);
  field(io, p.coords);
  field(io, p.rotation);
}
template <typename IO>
[[gnu::always_inline]] inline void field(IO& io, common::Aabb& b) {
  field(io, b.min);
  field(io, b.max);
}
template <typename IO>
void field(IO& io, common::Triangle& t) {
  field(io, t.a);
  field(io, t.b);
  field(io, t.c);
}

// ---- Containers ---------------------------------------------------------------------------------

// The least number of bytes one value of a type takes: what the decoder bounds counts by.
template <typename T>
constexpr std::size_t min_bytes() {
  if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
    return sizeof(T);
  } else if constexpr (std::is_same_v<T, common::Guid>) {
    return 4;
  } else {
    return 1;
  }
}

// Keys that sort as their 32-bit unsigned value: guids and unsigned integers up to 32 bits.
template <typename K>
inline constexpr bool kRadixKey =
    std::is_same_v<K, common::Guid> || (std::is_unsigned_v<K> && !std::is_same_v<K, bool> && sizeof(K) <= 4);

template <typename K>
std::uint32_t radix_key(const K& k) {
  if constexpr (std::is_same_v<K, common::Guid>) {
    return k.value();
  } else {
    return static_cast<std::uint32_t>(k);
  }
}

/// Sorts `v` ascending by `key_of(element)` (the order of `<` on the keys, which are unique): by
/// their 32-bit values a byte at a time when the key allows it and `v` is long, else by `<`.
/// The encoder sorts every hash container it writes; the world's large ones hold a guid per
/// object.
template <typename T, typename KeyOf>
void sort_by_key(std::vector<T>& v, KeyOf key_of) {
  using K = std::remove_cvref_t<decltype(key_of(v.front()))>;
  if constexpr (kRadixKey<K>) {
    if (v.size() >= 256) {
      std::uint32_t counts[4][256] = {};
      for (const T& x : v) {
        const std::uint32_t k = radix_key(key_of(x));
        for (int b = 0; b < 4; ++b) ++counts[b][(k >> (8 * b)) & 0xFF];
      }
      std::vector<T> other(v.size());
      std::vector<T>* from = &v;
      std::vector<T>* to = &other;
      for (int b = 0; b < 4; ++b) {
        const std::uint32_t first = radix_key(key_of(v.front()));
        if (counts[b][(first >> (8 * b)) & 0xFF] == v.size()) continue;  // every key shares this byte
        std::size_t at = 0;
        for (auto& c : counts[b]) {
          const std::size_t here = c;
          c = static_cast<std::uint32_t>(at);
          at += here;
        }
        for (T& x : *from) (*to)[counts[b][(radix_key(key_of(x)) >> (8 * b)) & 0xFF]++] = std::move(x);
        std::swap(from, to);
      }
      if (from != &v) v.swap(other);
      return;
    }
  }
  std::sort(v.begin(), v.end(), [&](const T& a, const T& b) { return key_of(a) < key_of(b); });
}

/// A value that may be absent (`std::optional`, `common::BoxedOptional`): a `bool`, then the
/// value when it is present.
template <typename IO, typename Opt>
[[gnu::always_inline]] inline void present_field(IO& io, Opt& v) {
  bool present = v.has_value();
  io.boolean(present);
  if constexpr (IO::kReading) {
    if (!present || io.failed()) {
      v.reset();
      return;
    }
    v.emplace();
  }
  if (present) field(io, *v);
}

template <typename IO, typename T>
[[gnu::always_inline]] inline void field(IO& io, std::optional<T>& v) {
  present_field(io, v);
}

// A stance has no default value of its own: read into `Invalid`.
template <typename IO>
void field(IO& io, std::optional<protocol::MotionStance>& v) {
  bool present = v.has_value();
  io.boolean(present);
  protocol::MotionStance s = v.value_or(protocol::MotionStance::Invalid);
  if (present) field(io, s);
  if constexpr (IO::kReading) {
    if (present && !io.failed()) {
      v = s;
    } else {
      v.reset();
    }
  }
}

template <typename IO, typename T, std::size_t N>
void field(IO& io, std::array<T, N>& a) {
  for (auto& x : a) field(io, x);
}

template <typename IO, typename T>
void field(IO& io, std::vector<T>& v) {
  std::size_t n = v.size();
  io.count(n, min_bytes<T>());
  if constexpr (IO::kReading) {
    v.clear();
    v.resize(n);
  }
  for (auto& x : v) field(io, x);
}

template <typename IO, typename A, typename B>
void field(IO& io, std::pair<A, B>& p) {
  field(io, p.first);
  field(io, p.second);
}

/// Keys written by the same rule as `field`, compared as the map orders them.
template <typename IO, typename K>
void key_field(IO& io, K& k) {
  if constexpr (std::is_enum_v<K>) {
    enum_field(io, k);
  } else {
    field(io, k);
  }
}

/// Reads `n` (key, value) pairs, keys strictly ascending, handing each to `store`.
template <typename K, typename V, typename IO, typename ValueFn, typename Store>
void read_pairs(IO& io, std::size_t n, ValueFn&& value_fn, Store&& store) {
  std::optional<K> last;
  for (std::size_t i = 0; i < n && !io.failed(); ++i) {
    K key{};
    V value{};
    key_field(io, key);
    value_fn(io, value);
    if (last && !(*last < key)) io.fail("map keys are not strictly ascending");
    last = key;
    if (!io.failed()) store(key, std::move(value));
  }
}

template <typename IO, typename K, typename V>
void field(IO& io, common::FlatMap<K, V>& m) {
  std::size_t n = m.size();
  io.count(n, min_bytes<K>());
  if constexpr (IO::kReading) {
    m.clear();
    m.reserve(n);
    read_pairs<K, V>(io, n, [](IO& i, V& v) { field(i, v); },
                     [&](const K& k, V&& v) { m.insert_or_assign(k, std::move(v)); });
  } else {
    for (auto& [key, value] : m) {
      K k = key;
      key_field(io, k);
      field(io, const_cast<V&>(value));
    }
  }
}

/// A hash set, ascending.
template <typename IO, typename K>
void field(IO& io, absl::flat_hash_set<K>& s) {
  std::vector<K> sorted;
  if constexpr (!IO::kReading) {
    sorted.assign(s.begin(), s.end());
    sort_by_key(sorted, [](const K& k) -> const K& { return k; });
  }
  field(io, sorted);
  if constexpr (IO::kReading) {
    s.clear();
    s.reserve(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      if (i > 0 && !(sorted[i - 1] < sorted[i])) io.fail("set members are not strictly ascending");
      s.insert(sorted[i]);
    }
  }
}

/// A hash map, ascending by key; `value_fn(io, value)` writes one value.
template <typename IO, typename K, typename V, typename Fn>
void hash_map_field(IO& io, absl::flat_hash_map<K, V>& m, Fn&& value_fn) {
  std::size_t n = m.size();
  io.count(n, min_bytes<K>());
  if constexpr (IO::kReading) {
    m.clear();
    m.reserve(n);
    read_pairs<K, V>(io, n, value_fn, [&](const K& k, V&& v) { m.emplace(k, std::move(v)); });
  } else {
    // Sorted as (key, entry) pairs, so that comparing keys reads no entry.
    std::vector<std::pair<K, const typename absl::flat_hash_map<K, V>::value_type*>> entries;
    entries.reserve(m.size());
    for (const auto& entry : m) entries.emplace_back(entry.first, &entry);
    sort_by_key(entries, [](const auto& e) -> const K& { return e.first; });
    for (const auto& [k, entry] : entries) {
      K key = k;
      key_field(io, key);
      value_fn(io, const_cast<V&>(entry->second));
    }
  }
}

template <typename IO, typename K, typename V>
void field(IO& io, absl::flat_hash_map<K, V>& m) {
  hash_map_field(io, m, [](IO& i, V& v) { field(i, v); });
}

template <typename IO, typename T>
void field(IO& io, common::BoxedOptional<T>& v) {
  present_field(io, v);
}

// ---- Motion -----------------------------------------------------------------------------------

template <typename IO>
void field(IO& io, entity::EntityMotionDirective& d) {
  std::uint8_t kind = d.get_if<entity::EntityMotionDirective::TurnToObject>() != nullptr ? 1 : 0;
  io.num(kind);
  if constexpr (IO::kReading) {
    if (kind > 1) io.fail("an unknown motion directive");
    if (kind == 1) {
      d.value = entity::EntityMotionDirective::TurnToObject{};
    } else {
      d.value = entity::EntityMotionDirective::TurnToHeading{};
    }
  }
  if (auto* t = std::get_if<entity::EntityMotionDirective::TurnToHeading>(&d.value)) {
    field(io, t->desired_heading);
    field(io, t->speed);
  } else if (auto* o = std::get_if<entity::EntityMotionDirective::TurnToObject>(&d.value)) {
    field(io, o->target);
    field(io, o->desired_heading);
    field(io, o->speed);
  }
}

template <typename IO>
void field(IO& io, entity::EntityMotionSnapshot& s) {
  field(io, s.current_style);
  field(io, s.forward_command);
  field(io, s.sidestep_command);
  field(io, s.turn_command);
  field(io, s.forward_speed);
  field(io, s.sidestep_speed);
  field(io, s.turn_speed);
  field(io, s.directive);
}

// ---- Books and appraisals -----------------------------------------------------------------------

template <typename IO>
void field(IO& io, book::BookPage& p) {
  field(io, p.first_text);
  field(io, p.second_text);
  field(io, p.page_text);
  field(io, p.page_index);
  field(io, p.value_a);
  field(io, p.value_b);
  field(io, p.flag_a);
  field(io, p.flag_b);
}

template <typename IO>
void field(IO& io, book::BookData& b) {
  field(io, b.pages);
  field(io, b.inscription);
  field(io, b.second_inscription);
  field(io, b.value_a);
  field(io, b.value_b);
  field(io, b.value_c);
  field(io, b.value_d);
  field(io, b.flag);
}

template <typename IO>
void field(IO& io, protocol::WeaponProfile& w) {
  field(io, w.damage_type);
  field(io, w.speed);
  field(io, w.skill);
  field(io, w.damage);
  field(io, w.variance);
  field(io, w.offense);
  field(io, w.other_values);
  field(io, w.other_word);
}

template <typename IO>
void field(IO& io, protocol::CreatureProfile& c) {
  field(io, c.values);
  field(io, c.group);
  field(io, c.further_values);
}

template <typename IO>
void field(IO& io, identify::AppraisalData& a) {
  field(io, a.weapon_profile);
  field(io, a.creature_profile);
  field(io, a.float_profile);
  field(io, a.extra_profile_a);
  field(io, a.extra_profile_b);
  field(io, a.spell_ids);
  field(io, a.pair_0200);
  field(io, a.pair_0800);
  field(io, a.pair_0400);
}

// ---- Properties ---------------------------------------------------------------------------------

/// The seven sections in the store's kind order, each a count and its (key, value) pairs
/// ascending by key.
template <typename IO>
void field(IO& io, common::WorldObjectProperties& props) {
  using namespace common;
  if constexpr (!IO::kReading) {
    // A section of fixed-size values is written in one run: each entry its 32-bit key, then the
    // value in `value_bytes` (a boolean as one byte 0 or 1, a guid as its 32-bit value).
    const auto fixed = [&](const auto& view, std::size_t value_bytes, auto store_value) {
      std::size_t n = view.size();
      io.count(n, 5);
      std::uint8_t* at = io.append(n * (4 + value_bytes));
      for (const auto& [key, value] : view) {
        dat::BinaryWriter::store(at, static_cast<std::uint32_t>(key));
        store_value(at + 4, value);
        at += 4 + value_bytes;
      }
    };
    const auto store = [](std::uint8_t* at, auto v) { dat::BinaryWriter::store(at, v); };
    const WorldObjectProperties& p = props;
    fixed(p.ints(), 4, [&](std::uint8_t* at, std::int32_t v) { store(at, v); });
    fixed(p.int64s(), 8, [&](std::uint8_t* at, std::int64_t v) { store(at, v); });
    fixed(p.bools(), 1, [](std::uint8_t* at, bool v) { *at = v ? 1 : 0; });
    fixed(p.floats(), 8, [&](std::uint8_t* at, double v) { store(at, v); });
    std::size_t n = p.strings().size();
    io.count(n, 5);
    for (const auto& [key, value] : p.strings()) {
      auto k = static_cast<std::uint32_t>(key);
      io.num(k);
      std::size_t length = value.size();
      io.count(length, 1);
      io.bytes({reinterpret_cast<const std::uint8_t*>(value.data()), value.size()});
    }
    fixed(p.data_ids(), 4, [&](std::uint8_t* at, std::uint32_t v) { store(at, v); });
    fixed(p.instance_ids(), 4, [&](std::uint8_t* at, Guid v) { store(at, v.value()); });
  } else {
    // Read every section into entry lists (texts as views into the payload), then build the
    // store in one pass.
    const auto section = [&](auto& entries, auto value_fn) {
      std::size_t n = 0;
      io.count(n, 5);
      entries.resize(n);
      for (std::size_t i = 0; i < n && !io.failed(); ++i) {
        std::uint32_t k = 0;
        io.num(k);
        entries[i].key = static_cast<decltype(entries[i].key)>(k);
        value_fn(entries[i].value);
        if (i > 0 && static_cast<std::uint32_t>(entries[i - 1].key) >= k) {
          io.fail("property keys are not strictly ascending");
        }
      }
    };
    // The entry lists are kept from store to store (this thread's), so that reading a world's
    // stores allocates only their blocks; the texts' views are dropped before returning.
    struct Lists {
      std::vector<PropertyEntry<PropertyInt, std::int32_t>> ints;
      std::vector<PropertyEntry<PropertyInt64, std::int64_t>> int64s;
      std::vector<PropertyEntry<PropertyBool, bool>> bools;
      std::vector<PropertyEntry<PropertyFloat, double>> floats;
      std::vector<PropertyEntry<PropertyString, std::string_view>> strings;
      std::vector<PropertyEntry<PropertyDataId, std::uint32_t>> data_ids;
      std::vector<PropertyEntry<PropertyInstanceId, Guid>> instance_ids;
    };
    static thread_local Lists lists;
    auto& [ints, int64s, bools, floats, strings, data_ids, instance_ids] = lists;
    struct DropTexts {
      std::vector<PropertyEntry<PropertyString, std::string_view>>& strings;
      ~DropTexts() { strings.clear(); }
    } drop_texts{strings};
    // A section of fixed-size values that lies wholly in the payload and holds nothing wrong is
    // read in one run, without a check per value; any other goes through `section`, which
    // reports the first fault where it lies.
    const auto fixed = [&](auto& entries, std::size_t value_bytes, auto load_value, auto value_fn) {
      using Key = decltype(entries[0].key);
      const std::size_t mark = io.offset();
      std::size_t n = 0;
      io.count(n, 5);
      const std::size_t bytes = n * (4 + value_bytes);
      if (const std::uint8_t* at = io.peek(bytes)) {
        entries.resize(n);
        bool sound = true;
        std::uint32_t last = 0;
        for (std::size_t i = 0; i < n; ++i, at += 4 + value_bytes) {
          const auto k = dat::BinaryReader::load<std::uint32_t>(at);
          sound &= i == 0 || last < k;
          last = k;
          entries[i].key = static_cast<Key>(k);
          sound &= load_value(at + 4, entries[i].value);
        }
        if (sound) {
          io.skip(bytes);
          return;
        }
      }
      io.rewind(mark);
      section(entries, value_fn);
    };
    const auto load = [](const std::uint8_t* at, auto& v) {
      v = dat::BinaryReader::load<std::remove_reference_t<decltype(v)>>(at);
      return true;
    };
    fixed(ints, 4, load, [&](std::int32_t& v) { io.num(v); });
    fixed(int64s, 8, load, [&](std::int64_t& v) { io.num(v); });
    fixed(
        bools, 1,
        [](const std::uint8_t* at, bool& v) {
          v = *at == 1;
          return *at <= 1;
        },
        [&](bool& v) { io.boolean(v); });
    fixed(floats, 8, load, [&](double& v) { io.num(v); });
    section(strings, [&](std::string_view& v) { v = io.text_view(); });
    fixed(data_ids, 4, load, [&](std::uint32_t& v) { io.num(v); });
    fixed(
        instance_ids, 4,
        [](const std::uint8_t* at, Guid& v) {
          v = Guid{dat::BinaryReader::load<std::uint32_t>(at)};
          return true;
        },
        [&](Guid& v) { field(io, v); });
    props.clear();
    if (io.failed()) return;
    // Key widths: the store keeps keys in 16 or 32 bits, so any 32-bit key is valid.
    props.overlay(WorldObjectProperties::Entries{ints, int64s, bools, floats, strings, data_ids, instance_ids});
  }
}

// ---- Entities -----------------------------------------------------------------------------------

// The fixed head of an entity's record: its guid, nine sequences, position, physics state,
// description flags and two header values, 70 bytes laid out as `field` writes them one by one.
template <typename Raw>
void entity_head(Raw& raw, entity::Entity& e) {
  auto guid = e.guid.value();
  raw(guid);
  for (auto& s : e.object_sequences) raw(s);
  raw(e.position.landblock_id);
  raw(e.position.coords.x);
  raw(e.position.coords.y);
  raw(e.position.coords.z);
  raw(e.position.rotation.w);
  raw(e.position.rotation.x);
  raw(e.position.rotation.y);
  raw(e.position.rotation.z);
  auto physics = e.physics_state.bits();
  raw(physics);
  raw(e.description_flags);
  raw(e.header_a);
  raw(e.header_b);
  if constexpr (Raw::kReading) {
    e.guid = common::Guid{guid};
    e.physics_state = common::PhysicsState::from_bits_retain(physics);
  }
}
inline constexpr std::size_t kEntityHeadBytes = 4 + 2 * protocol::object_sequence::COUNT + 4 + 12 + 16 + 4 + 4 + 4 + 4;

struct RawStore {
  static constexpr bool kReading = false;
  std::uint8_t* at;
  template <typename T>
  [[gnu::always_inline]] void operator()(T& v) {
    dat::BinaryWriter::store(at, v);
    at += sizeof(T);
  }
};
struct RawLoad {
  static constexpr bool kReading = true;
  const std::uint8_t* at;
  template <typename T>
  [[gnu::always_inline]] void operator()(T& v) {
    v = dat::BinaryReader::load<T>(at);
    at += sizeof(T);
  }
};

template <typename IO>
void field(IO& io, entity::Entity& e) {
  // The head in one run (the decoder's when it is all there, else value by value).
  if constexpr (IO::kReading) {
    if (const std::uint8_t* at = io.peek(kEntityHeadBytes)) {
      RawLoad raw{at};
      entity_head(raw, e);
      io.skip(kEntityHeadBytes);
    } else {
      field(io, e.guid);
      field(io, e.object_sequences);
      field(io, e.position);
      bits_field(io, e.physics_state);
      field(io, e.description_flags);
      field(io, e.header_a);
      field(io, e.header_b);
    }
  } else {
    RawStore raw{io.append(kEntityHeadBytes)};
    entity_head(raw, e);
  }

  // The values that may be absent, through their accessors.
  auto parent = e.physics_parent();
  auto health = e.health_fraction();
  auto header_c = e.header_c();
  auto header_d = e.header_d();
  auto header_flag = e.header_flag();
  field(io, parent);
  field(io, health);
  field(io, header_c);
  field(io, header_d);
  field(io, header_flag);

  // The three vectors; an object that never moved writes none. Compared by bits: a -0.0 must
  // come back as -0.0.
  const auto zero_bits = [](const common::Vector3& v) {
    return std::bit_cast<std::uint32_t>(v.x) == 0 && std::bit_cast<std::uint32_t>(v.y) == 0 &&
           std::bit_cast<std::uint32_t>(v.z) == 0;
  };
  bool moving = !zero_bits(e.velocity()) || !zero_bits(e.acceleration()) || !zero_bits(e.omega());
  io.boolean(moving);
  common::Vector3 velocity = e.velocity();
  common::Vector3 acceleration = e.acceleration();
  common::Vector3 omega = e.omega();
  if (moving) {
    field(io, velocity);
    field(io, acceleration);
    field(io, omega);
  }

  field(io, e.properties);
  field(io, e.motion_snapshot);
  field(io, e.book);

  // The appraisal, written only when something was learned.
  bool appraised = e.appraisal.allocated() && *e.appraisal != identify::AppraisalData{};
  io.boolean(appraised);
  if constexpr (IO::kReading) {
    e.set_physics_parent(parent);
    e.set_health_fraction(health);
    e.set_header_c(header_c);
    e.set_header_d(header_d);
    e.set_header_flag(header_flag);
    if (moving) {
      // A zero written into an entity without vectors is not stored (it reads as zero anyway);
      // a non-zero one first makes room, so that every value below, a -0.0 included, is kept.
      e.set_velocity({1.0F, 0.0F, 0.0F});
      e.set_velocity(velocity);
      e.set_acceleration(acceleration);
      e.set_omega(omega);
    }
    if (appraised && !io.failed()) field(io, e.appraisal.mut());
  } else {
    if (appraised) field(io, const_cast<identify::AppraisalData&>(*e.appraisal));
  }
}

// ---- The player ---------------------------------------------------------------------------------

template <typename IO>
void field(IO& io, protocol::Enchantment& x) {
  field(io, x.spell_id);
  field(io, x.layer);
  field(io, x.spell_category);
  field(io, x.power_level);
  field(io, x.start_time);
  field(io, x.duration);
  field(io, x.caster);
  field(io, x.degrade_modifier);
  field(io, x.degrade_limit);
  field(io, x.last_time_degraded);
  field(io, x.stat_mod_type);
  field(io, x.stat_mod_key);
  field(io, x.stat_mod_value);
  field(io, x.set_id);
}

template <typename IO>
void field(IO& io, player::AttributeRecord& r) {
  field(io, r.next_level_xp);
  enum_field(io, r.attribute);
  field(io, r.ranks);
  field(io, r.start);
  field(io, r.xp_spent);
  field(io, r.base);
  field(io, r.current);
}

template <typename IO>
void field(IO& io, player::VitalRecord& r) {
  field(io, r.next_level_xp);
  enum_field(io, r.vital);
  field(io, r.ranks);
  field(io, r.start);
  field(io, r.xp_spent);
  field(io, r.base_max);
  field(io, r.current_max);
  field(io, r.current);
}

template <typename IO>
void field(IO& io, player::SkillRecord& r) {
  field(io, r.next_level_xp);
  field(io, r.training);
  enum_field(io, r.skill);
  field(io, r.ranks);
  field(io, r.start);
  field(io, r.xp_spent);
  field(io, r.base);
  field(io, r.current);
  field(io, r.trained_cost);
  field(io, r.specialized_cost);
}

template <typename IO>
void field(IO& io, player::RankInputs& r) {
  field(io, r.ranks);
  field(io, r.start);
}

template <typename IO>
void field(IO& io, player::DerivedStatsData& d) {
  field(io, d.attributes);
  field(io, d.vitals);
  field(io, d.skills);
  auto& r = d.resistances;
  for (float* f : {&r.slash, &r.pierce, &r.bludgeon, &r.fire, &r.cold, &r.acid, &r.electric, &r.nether}) {
    io.num(*f);
  }
  field(io, d.armor);
  field(io, d.vitae);
}

template <typename IO>
void field(IO& io, player::PlayerState& p) {
  field(io, p.guid);
  field(io, p.enchantments);
  field(io, p.spell_bars);
  field(io, p.attributes);
  field(io, p.vitals);
  field(io, p.vital_ranks);
  field(io, p.skills);
  field(io, p.skill_ranks);
  field(io, p.spellbook);
  field(io, p.inventory);
  field(io, p.equipped);
  bits_field(io, p.character_options1);
  bits_field(io, p.character_options2);
  field(io, p.last_sent_stats);
  field(io, p.instance_sequence);
  field(io, p.position_sequence);
  field(io, p.teleport_sequence);
  field(io, p.force_position_sequence);
  field(io, p.movement_sequence);
  field(io, p.server_control_sequence);
  field(io, p.current_stance);
  field(io, p.grounded);
  field(io, p.positions);
  field(io, p.is_airborne);
  field(io, p.jump_velocity);
  field(io, p.opaque_pairs);
  field(io, p.opaque_word);
  field(io, p.opaque_bytes);
}

// ---- Liveness, trade, fellowship, vendor ----------------------------------------------------------

template <typename IO>
void field(IO& io, state::EntityLifecycleState& s) {
  field(io, s.prune_deadline);
  field(io, s.explicit_delete_requested);
  field(io, s.trade_preview);
  field(io, s.container_preview);
}

template <typename IO>
void field(IO& io, state::TradeSideState& s) {
  field(io, s.items);
  field(io, s.guid);
  field(io, s.accepted);
}

template <typename IO>
void field(IO& io, state::TradeState& t) {
  field(io, t.self_side);
  field(io, t.partner_side);
  field(io, t.partner_guid);
  field(io, t.initiator_guid);
}

template <typename IO>
void field(IO& io, state::FellowshipMemberState& m) {
  field(io, m.name);
  field(io, m.guid);
  field(io, m.values);
  field(io, m.flag);
}

template <typename IO>
void field(IO& io, state::FellowshipDepartedMemberState& m) {
  field(io, m.first);
  field(io, m.second);
}

template <typename IO>
void field(IO& io, state::FellowshipLockEntryState& l) {
  field(io, l.name);
  field(io, l.values);
}

template <typename IO>
void field(IO& io, state::FellowshipState& f) {
  field(io, f.name);
  field(io, f.members);
  field(io, f.departed_members);
  field(io, f.lock_entries);
  field(io, f.leader_guid);
  field(io, f.fellowship_flags);
}

template <typename IO>
void field(IO& io, vendor::CoreVendorItem& item) {
  field(io, item.guid);
  field(io, item.second_value);
  field(io, item.properties);
  field(io, item.supply);
  field(io, item.appraisal);
}

template <typename IO>
void field(IO& io, vendor::VendorState& v) {
  field(io, v.text);
  field(io, v.items);
  field(io, v.terms);
}

template <typename IO>
void field(IO& io, motion::PlayerMotionTableSource& s) {
  using Source = motion::PlayerMotionTableSource;
  std::uint8_t kind = std::holds_alternative<Source::SetupModelDefault>(s.value) ? 1 : 0;
  io.num(kind);
  if constexpr (IO::kReading) {
    if (kind > 1) io.fail("an unknown motion table source");
    if (kind == 1) {
      s.value = Source::SetupModelDefault{};
    } else {
      s.value = Source::DirectProperty{};
    }
  }
  if (auto* d = std::get_if<Source::DirectProperty>(&s.value)) {
    field(io, d->motion_table_id);
  } else if (auto* m = std::get_if<Source::SetupModelDefault>(&s.value)) {
    field(io, m->setup_model_id);
    field(io, m->motion_table_id);
  }
}

template <typename IO>
void field(IO& io, motion::SelfMovementCapabilities& c) {
  field(io, c.kinematics.source);
  field(io, c.kinematics.motion_table_id);
  field(io, c.kinematics.stance);
  field(io, c.kinematics.base_walk_forward_velocity);
  field(io, c.kinematics.base_run_forward_velocity);
  field(io, c.kinematics.base_turn_left_omega);
  field(io, c.kinematics.base_turn_right_omega);
  field(io, c.run_rate_scalar);
}

// ---- The scene ------------------------------------------------------------------------------------

template <typename IO>
void field(IO& io, spatial::StaticAabbEntry& e) {
  field(io, e.aabb);
  field(io, e.tag);
}

template <typename IO>
void field(IO& io, spatial::BuildingAabbEntry& e) {
  field(io, e.aabb);
  field(io, e.landblock_id);
  field(io, e.source_id);
  field(io, e.source_detail);
  field(io, e.source_part);
  field(io, e.collidable);
}

template <typename IO>
void field(IO& io, spatial::SpatialBodyId& id) {
  auto kind = id.kind();
  std::uint64_t payload = id.is_ephemeral() ? *id.ephemeral_number() : id.guid()->value();
  enum_field(io, kind, static_cast<std::uint8_t>(spatial::SpatialBodyId::Kind::Ephemeral));
  io.num(payload);
  if constexpr (IO::kReading) {
    switch (kind) {
      case spatial::SpatialBodyId::Kind::Entity:
      case spatial::SpatialBodyId::Kind::LocalPlayer:
        if (payload > 0xFFFFFFFFU) io.fail("a body's guid is wider than 32 bits");
        id = kind == spatial::SpatialBodyId::Kind::Entity
                 ? spatial::SpatialBodyId::entity(common::Guid{static_cast<std::uint32_t>(payload)})
                 : spatial::SpatialBodyId::local_player(common::Guid{static_cast<std::uint32_t>(payload)});
        break;
      case spatial::SpatialBodyId::Kind::Ephemeral:
        if (payload >= (std::uint64_t{1} << 62)) io.fail("an ephemeral body's number is out of range");
        id = spatial::SpatialBodyId::ephemeral(payload & ((std::uint64_t{1} << 62) - 1));
        break;
    }
  }
}

}  // namespace sorrelwick::world::snapshot::detail
