// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The typed property store every object carries, and the read accessors the world and hosts use on it
/// (or on anything that holds one as `properties`). Server updates go through `apply`, which removes a
/// key set to an empty text, a zero data id or a null guid; `merge` and direct section writes store them.

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/property_keys.hpp"
#include "sorrelwick/common/property_update.hpp"

namespace sorrelwick::common {

class WorldObjectProperties;

namespace detail {

struct PropertyReader;

// The seven kinds, in the order the store's sections and its `merge` use.
inline constexpr unsigned kIntKind = 0;
inline constexpr unsigned kInt64Kind = 1;
inline constexpr unsigned kBoolKind = 2;
inline constexpr unsigned kFloatKind = 3;
inline constexpr unsigned kStringKind = 4;
inline constexpr unsigned kDataIdKind = 5;
inline constexpr unsigned kInstanceIdKind = 6;
inline constexpr unsigned kPropertyKinds = 7;

/// What each key kind stores: `Stored` is the fixed-size value kept in the block (a string keeps
/// the end of its text there), `Mapped` what one writes and `View` what one reads.
template <typename K>
struct PropertyKindOf;
template <>
struct PropertyKindOf<PropertyInt> {
  static constexpr unsigned kIndex = kIntKind;
  using Stored = std::int32_t;
  using Mapped = std::int32_t;
  using View = std::int32_t;
};
template <>
struct PropertyKindOf<PropertyInt64> {
  static constexpr unsigned kIndex = kInt64Kind;
  using Stored = std::int64_t;
  using Mapped = std::int64_t;
  using View = std::int64_t;
};
template <>
struct PropertyKindOf<PropertyBool> {
  static constexpr unsigned kIndex = kBoolKind;
  using Stored = bool;
  using Mapped = bool;
  using View = bool;
};
template <>
struct PropertyKindOf<PropertyFloat> {
  static constexpr unsigned kIndex = kFloatKind;
  using Stored = double;
  using Mapped = double;
  using View = double;
};
template <>
struct PropertyKindOf<PropertyString> {
  static constexpr unsigned kIndex = kStringKind;
  using Stored = std::uint32_t;
  using Mapped = std::string;
  using View = std::string_view;
};
template <>
struct PropertyKindOf<PropertyDataId> {
  static constexpr unsigned kIndex = kDataIdKind;
  using Stored = std::uint32_t;
  using Mapped = std::uint32_t;
  using View = std::uint32_t;
};
template <>
struct PropertyKindOf<PropertyInstanceId> {
  static constexpr unsigned kIndex = kInstanceIdKind;
  using Stored = Guid;
  using Mapped = Guid;
  using View = Guid;
};

/// Bytes of one stored value, by kind.
inline constexpr std::size_t kStoredSize[kPropertyKinds] = {4, 8, 1, 8, 4, 4, 4};

/// Where each kind sits in the block: its place in the order int64s, floats, ints, data ids,
/// instance ids, strings, booleans (8-byte values, then 4-byte, then 1-byte).
inline constexpr unsigned kPlace[kPropertyKinds] = {2, 0, 6, 1, 5, 3, 4};

/// The start of a store's block. The block holds, in this order and without gaps:
///   this header (16 bytes);
///   the 8-byte values: the int64s', then the floats';
///   the 4-byte values: the ints', the data ids', the instance ids', then the strings' text ends
///     (the offset just past each text, counted from the start of the texts);
///   the keys of every kind, in the same order of kinds and then the booleans' keys, ascending
///     within each kind: 2 bytes each, or 4 when the block holds a key above 0xFFFF;
///   the booleans, one byte each (0 or 1);
///   the texts, back to back, in key order.
/// `ends[p]` counts the entries of the kinds at places 0..p, so that every offset is one or two
/// loads away. The block is sized for what it holds, rounded up to the sizes allocators hand out,
/// unless `room` says otherwise: a block grown by inserts keeps spare room for the next ones, and
/// `room` then names its size class (0: the rounded-up size of what it holds).
struct PropertyBlockHeader {
  std::uint16_t ends[kPropertyKinds];
  std::uint8_t wide_keys;
  std::uint8_t room;
};
static_assert(sizeof(PropertyBlockHeader) == 16);

inline constexpr std::size_t kPropertyHeaderBytes = sizeof(PropertyBlockHeader);

[[nodiscard]] inline std::size_t key_bytes(const PropertyBlockHeader& h) noexcept { return h.wide_keys != 0 ? 4 : 2; }

/// Entries of the kinds placed before `kind`.
[[nodiscard]] inline std::size_t entries_before(const PropertyBlockHeader& h, unsigned kind) noexcept {
  const unsigned place = kPlace[kind];
  return place == 0 ? 0 : h.ends[place - 1];
}

[[nodiscard]] inline std::size_t count_of(const PropertyBlockHeader& h, unsigned kind) noexcept {
  return h.ends[kPlace[kind]] - entries_before(h, kind);
}

[[nodiscard]] inline std::size_t entry_count(const PropertyBlockHeader& h) noexcept {
  return h.ends[kPropertyKinds - 1];
}

[[nodiscard]] inline std::size_t values_end(const PropertyBlockHeader& h) noexcept {
  // 8 bytes for each entry up to the floats, 4 for each after them up to the strings.
  return kPropertyHeaderBytes + 4 * (std::size_t{h.ends[1]} + h.ends[5]);
}

[[nodiscard]] inline std::size_t keys_offset(const PropertyBlockHeader& h, unsigned kind) noexcept {
  return values_end(h) + key_bytes(h) * entries_before(h, kind);
}

[[nodiscard]] inline std::size_t keys_end(const PropertyBlockHeader& h) noexcept {
  return values_end(h) + key_bytes(h) * entry_count(h);
}

[[nodiscard]] inline std::size_t values_offset(const PropertyBlockHeader& h, unsigned kind) noexcept {
  const unsigned place = kPlace[kind];
  if (place <= 1) return kPropertyHeaderBytes + 8 * entries_before(h, kind);
  if (place <= 5) return kPropertyHeaderBytes + 4 * (std::size_t{h.ends[1]} + entries_before(h, kind));
  return keys_end(h);  // the booleans
}

[[nodiscard]] inline std::size_t text_offset(const PropertyBlockHeader& h) noexcept {
  return keys_end(h) + count_of(h, kBoolKind);
}

template <typename T>
[[nodiscard]] inline T load(const std::byte* p) noexcept {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

[[nodiscard]] inline std::uint32_t load_key(const std::byte* keys, std::size_t i, bool wide) noexcept {
  return wide ? load<std::uint32_t>(keys + 4 * i) : load<std::uint16_t>(keys + 2 * i);
}

/// The first position in `keys[0, n)` whose key is not below `key`.
template <typename Word>
[[nodiscard]] inline std::size_t lower_bound_keys(const std::byte* keys, std::size_t n, std::uint32_t key) noexcept {
  const Word* first = std::launder(reinterpret_cast<const Word*>(keys));
  return static_cast<std::size_t>(
      std::lower_bound(first, first + n, key, [](Word k, std::uint32_t wanted) { return k < wanted; }) - first);
}

/// The position of `key` among the `n` ascending keys at `keys` (4 bytes each when `wide`, else
/// 2), or `n` when absent: by halving. What writes use, and reads where the search below is not
/// built.
[[nodiscard]] inline std::size_t find_key(const std::byte* keys, std::size_t n, std::uint32_t key, bool wide) noexcept {
  if (wide) [[unlikely]] {
    const std::size_t i = lower_bound_keys<std::uint32_t>(keys, n, key);
    return i < n && load<std::uint32_t>(keys + 4 * i) == key ? i : n;
  }
  // Compared as 32 bits: a key above 0xFFFF is simply never found among 2-byte keys.
  const std::size_t i = lower_bound_keys<std::uint16_t>(keys, n, key);
  return i < n && load<std::uint16_t>(keys + 2 * i) == key ? i : n;
}

#if defined(__SSE2__)

/// The position of `key` among the `n` ascending keys of type `Word` (2 or 4 bytes) at `keys`, or
/// `n` when absent. Keys are unique, so an equal one is the one: they are compared a 16-byte load
/// at a time, up to two loads' worth with no branch on their values. The load that ends with the
/// last key may start before the first one: the header precedes every key array, so it stays in
/// the block, and what it reads there is masked off.
template <typename Word>
[[nodiscard]] inline std::size_t find_key_at_once(const std::byte* keys, std::size_t n, std::uint32_t key) noexcept {
  constexpr std::size_t kWidth = sizeof(Word);  // mask bits per key
  constexpr std::size_t kLanes = 16 / kWidth;
  const __m128i wanted =
      kWidth == 2 ? _mm_set1_epi16(static_cast<short>(key)) : _mm_set1_epi32(static_cast<int>(key));
  const auto equal = [&](const std::byte* at) noexcept {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i same = kWidth == 2 ? _mm_cmpeq_epi16(words, wanted) : _mm_cmpeq_epi32(words, wanted);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(same));
  };
  std::size_t first = 0;
  while (n - first > 2 * kLanes) [[unlikely]] {
    if (const std::uint32_t mask = equal(keys + kWidth * first); mask != 0) {
      return first + static_cast<std::uint32_t>(std::countr_zero(mask)) / kWidth;
    }
    first += kLanes;
  }
  const std::size_t left = n - first;
  const std::byte* at = keys + kWidth * first;
  const std::uint32_t last = equal(at + kWidth * left - 16);  // the keys ending with the last one
  if (left <= kLanes) {
    // Bit 16 stands for "absent" and gives n.
    const std::uint32_t mask = (last & (0xFFFFU << (16 - kWidth * left))) | 0x10000U;
    return first + static_cast<std::uint32_t>(std::countr_zero(mask)) / kWidth + left - kLanes;
  }
  // The first keys, and the last ones overlapping them; the bit just past the last key's stands
  // for "absent".
  const std::uint64_t mask =
      equal(at) | (std::uint64_t{last} << (kWidth * left - 16)) | (std::uint64_t{1} << (kWidth * left));
  return first + static_cast<std::uint32_t>(std::countr_zero(mask)) / kWidth;
}
#endif

}  // namespace detail

template <typename K, bool Mutable>
class PropertySectionView;

/// One entry handed to `WorldObjectProperties::overlay`: a key and its kind's value (a text as
/// a `std::string_view`).
template <typename K, typename V>
struct PropertyEntry {
  K key;
  V value;
};

/// Iterates one section of a store in ascending key order. Dereferencing gives the pair
/// (key, value) by value (`std::pair<K, std::string_view>` for strings), so bind it with
/// `const auto& [key, value]`. Invalidated by any change to the store.
template <typename K>
class PropertySectionIterator {
  using Kind = detail::PropertyKindOf<K>;

 public:
  using value_type = std::pair<K, typename Kind::View>;
  using reference = value_type;
  using difference_type = std::ptrdiff_t;
  using iterator_category = std::input_iterator_tag;
  using iterator_concept = std::forward_iterator_tag;

  struct Arrow {
    value_type pair;
    const value_type* operator->() const noexcept { return &pair; }
  };

  PropertySectionIterator() noexcept = default;

  [[nodiscard]] value_type operator*() const noexcept { return {key(), value()}; }
  [[nodiscard]] Arrow operator->() const noexcept { return Arrow{**this}; }
  PropertySectionIterator& operator++() noexcept {
    ++index_;
    return *this;
  }
  PropertySectionIterator operator++(int) noexcept {
    auto before = *this;
    ++index_;
    return before;
  }
  friend bool operator==(const PropertySectionIterator& a, const PropertySectionIterator& b) noexcept {
    return a.index_ == b.index_;
  }

 private:
  template <typename, bool>
  friend class PropertySectionView;

  PropertySectionIterator(const std::byte* block, std::size_t index) noexcept : index_(index) {
    if (block != nullptr) {
      const auto& h = *std::launder(reinterpret_cast<const detail::PropertyBlockHeader*>(block));
      keys_ = block + detail::keys_offset(h, Kind::kIndex);
      values_ = block + detail::values_offset(h, Kind::kIndex);
      wide_ = h.wide_keys != 0;
      if constexpr (std::is_same_v<K, PropertyString>) {
        text_ = reinterpret_cast<const char*>(block + detail::text_offset(h));
      }
    }
  }

  [[nodiscard]] K key() const noexcept { return static_cast<K>(detail::load_key(keys_, index_, wide_)); }
  [[nodiscard]] typename Kind::View value() const noexcept {
    if constexpr (std::is_same_v<K, PropertyString>) {
      const auto end = detail::load<std::uint32_t>(values_ + 4 * index_);
      const auto begin = index_ == 0 ? 0U : detail::load<std::uint32_t>(values_ + 4 * (index_ - 1));
      return {text_ + begin, end - begin};
    } else {
      return detail::load<typename Kind::Stored>(values_ + sizeof(typename Kind::Stored) * index_);
    }
  }

  const std::byte* keys_ = nullptr;
  const std::byte* values_ = nullptr;
  const char* text_ = nullptr;
  std::size_t index_ = 0;
  bool wide_ = false;
};

/// The typed property values of one object: seven sections, one per kind, each an ordered map
/// iterated in ascending key id, reached as `ints()`, `int64s()`, `bools()`, `floats()`,
/// `strings()`, `data_ids()` and `instance_ids()`. A plain value: copies are deep and the store
/// refers to nothing outside.
///
/// All seven live in one heap block (none while the store is empty): one allocation per store and
/// per copy, texts included. Any change to the store invalidates iterators, pointers and texts
/// read from it.
///
/// `apply` keeps an invariant that direct writes to the sections do not: `strings` holds no empty
/// text, `data_ids` no 0 and `instance_ids` no null guid (setting one of those removes the key).
class WorldObjectProperties {
 public:
  template <typename K>
  using Section = PropertySectionView<K, true>;
  template <typename K>
  using ConstSection = PropertySectionView<K, false>;

  WorldObjectProperties() noexcept = default;
  WorldObjectProperties(const WorldObjectProperties& other);
  WorldObjectProperties(WorldObjectProperties&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  WorldObjectProperties& operator=(const WorldObjectProperties& other);
  WorldObjectProperties& operator=(WorldObjectProperties&& other) noexcept {
    if (this != &other) {
      release();
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  ~WorldObjectProperties() { release(); }

  void swap(WorldObjectProperties& other) noexcept { std::swap(block_, other.block_); }

  [[nodiscard]] Section<PropertyInt> ints() noexcept;
  [[nodiscard]] Section<PropertyInt64> int64s() noexcept;
  [[nodiscard]] Section<PropertyBool> bools() noexcept;
  [[nodiscard]] Section<PropertyFloat> floats() noexcept;
  [[nodiscard]] Section<PropertyString> strings() noexcept;
  [[nodiscard]] Section<PropertyDataId> data_ids() noexcept;
  [[nodiscard]] Section<PropertyInstanceId> instance_ids() noexcept;
  [[nodiscard]] ConstSection<PropertyInt> ints() const noexcept;
  [[nodiscard]] ConstSection<PropertyInt64> int64s() const noexcept;
  [[nodiscard]] ConstSection<PropertyBool> bools() const noexcept;
  [[nodiscard]] ConstSection<PropertyFloat> floats() const noexcept;
  [[nodiscard]] ConstSection<PropertyString> strings() const noexcept;
  [[nodiscard]] ConstSection<PropertyDataId> data_ids() const noexcept;
  [[nodiscard]] ConstSection<PropertyInstanceId> instance_ids() const noexcept;

  /// The section of key kind `K` (`section<PropertyInt>()` is `ints()`).
  template <typename K>
  [[nodiscard]] Section<K> section() noexcept;
  template <typename K>
  [[nodiscard]] ConstSection<K> section() const noexcept;

  /// Applies one update. Known keys insert or replace; an empty string, a zero data id or a null
  /// instance id removes the key instead. A raw update whose key turns out to be a member is
  /// applied as its known variant (the same removals included); any other raw update is dropped.
  void apply(PropertyUpdate update);

  /// Copies every entry of `other` into this store, replacing values under keys both hold; keys
  /// only this store has stay. Unlike `apply` it never removes: an empty string or a zero id in
  /// `other` is stored as it is. One pass, at most one new block.
  void merge(WorldObjectProperties other);

  /// Entries to write in one pass with `overlay`: per kind, keys strictly ascending.
  struct Entries {
    std::span<const PropertyEntry<PropertyInt, std::int32_t>> ints;
    std::span<const PropertyEntry<PropertyInt64, std::int64_t>> int64s;
    std::span<const PropertyEntry<PropertyBool, bool>> bools;
    std::span<const PropertyEntry<PropertyFloat, double>> floats;
    std::span<const PropertyEntry<PropertyString, std::string_view>> strings;
    std::span<const PropertyEntry<PropertyDataId, std::uint32_t>> data_ids;
    std::span<const PropertyEntry<PropertyInstanceId, Guid>> instance_ids;
  };
  /// The same as `insert_or_assign` of every entry (never a removal), in one pass: in place when
  /// every key is already held with a text of the same length, otherwise into one new block.
  /// Throws `std::invalid_argument` when a kind's keys are not strictly ascending (the store is
  /// then unchanged).
  void overlay(const Entries& entries);

  /// One kind's entries for `from_slots`, by slot: a fixed table of keys, `keys[i]` strictly
  /// ascending, `values[i]` the value under it, and bit i of `present` set when that entry is
  /// written (at most 64 slots; only the present slots' values are read).
  template <typename K, typename V>
  struct Slots {
    const K* keys = nullptr;
    const V* values = nullptr;
    std::uint64_t present = 0;
  };
  struct SlotEntries {
    Slots<PropertyInt, std::int32_t> ints;
    Slots<PropertyInt64, std::int64_t> int64s;
    Slots<PropertyBool, bool> bools;
    Slots<PropertyFloat, double> floats;
    Slots<PropertyString, std::string_view> strings;
    Slots<PropertyDataId, std::uint32_t> data_ids;
    Slots<PropertyInstanceId, Guid> instance_ids;
  };
  /// A store holding exactly the present slots' entries, written in one pass: the store that
  /// `overlay` of the same entries makes of an empty one. The keys' order is the caller's to
  /// keep (checked by assertion only: `overlay` is the checked way in).
  [[nodiscard]] static WorldObjectProperties from_slots(const SlotEntries& slots);

  /// True when all seven sections are empty.
  [[nodiscard]] bool empty() const noexcept { return block_ == nullptr; }
  /// Removes everything and gives the block back.
  void clear() noexcept { release(); }

  /// Bytes of the block this store uses (0 when empty). A block built in one pass or copied is
  /// this rounded up to an allocation size; one grown by inserts keeps spare room (up to half
  /// again) so that a run of inserts reallocates only now and then.
  [[nodiscard]] std::size_t used_bytes() const noexcept;

  /// Equal when every section holds the same keys with equal values (floats compare as doubles).
  friend bool operator==(const WorldObjectProperties& a, const WorldObjectProperties& b) noexcept;

 private:
  template <typename, bool>
  friend class PropertySectionView;
  friend struct detail::PropertyReader;

  [[nodiscard]] const detail::PropertyBlockHeader* header() const noexcept {
    return std::launder(reinterpret_cast<const detail::PropertyBlockHeader*>(block_));
  }
  [[nodiscard]] std::size_t count(unsigned kind) const noexcept {
    return block_ != nullptr ? detail::count_of(*header(), kind) : 0;
  }
  // The position of `key` in `Kind`, or the count when absent.
  template <unsigned Kind>
  [[nodiscard]] std::size_t find_index(std::uint32_t key) const noexcept {
    if (block_ == nullptr) return 0;
    const auto& h = *header();
    const std::size_t n = detail::count_of(h, Kind);
    return index_in<Kind>(h, n, key);
  }
  template <unsigned Kind>
  [[nodiscard]] std::size_t index_in(const detail::PropertyBlockHeader& h, std::size_t n, std::uint32_t key) const noexcept {
#if defined(__SSE2__)
    const std::byte* keys_start = block_ + detail::values_end(h);
    if (h.wide_keys != 0) [[unlikely]] {
      return detail::find_key_at_once<std::uint32_t>(keys_start + 4 * detail::entries_before(h, Kind), n, key);
    }
    // A key above 0xFFFF is never among 2-byte keys.
    if (key > 0xFFFF) [[unlikely]] return n;
    return detail::find_key_at_once<std::uint16_t>(keys_start + 2 * detail::entries_before(h, Kind), n, key);
#else
    return detail::find_key(block_ + detail::keys_offset(h, Kind), n, key, h.wide_keys != 0);
#endif
  }
  // The same by halving, for writes: on a run of updates its branches are foreseen, so the
  // write's address does not wait for the keys to be compared.
  template <unsigned Kind>
  [[nodiscard]] std::size_t index_to_write(const detail::PropertyBlockHeader& h, std::size_t n, std::uint32_t key) const noexcept {
    return detail::find_key(block_ + detail::keys_offset(h, Kind), n, key, h.wide_keys != 0);
  }
  // The stored value under `key` in `Kind` (not strings), or null; `ToWrite` picks the lookup.
  template <unsigned Kind, bool ToWrite = false>
  [[nodiscard]] std::byte* find_value(std::uint32_t key) const noexcept {
    if (block_ == nullptr) return nullptr;
    const auto& h = *header();
    const std::size_t n = detail::count_of(h, Kind);
    const std::size_t i = ToWrite ? index_to_write<Kind>(h, n, key) : index_in<Kind>(h, n, key);
    return i == n ? nullptr : block_ + detail::values_offset(h, Kind) + detail::kStoredSize[Kind] * i;
  }
  // Copies the value under `key` in `Kind` (not strings) into `out`; false, `out` untouched, when
  // absent.
  template <unsigned Kind, typename V>
  [[nodiscard]] bool read_value(std::uint32_t key, V& out) const noexcept {
    if (block_ == nullptr) return false;
    const auto& h = *header();
    const std::size_t n = detail::count_of(h, Kind);
    const std::size_t i = index_in<Kind>(h, n, key);
    if (i == n) return false;
    out = detail::load<V>(block_ + detail::values_offset(h, Kind) + sizeof(V) * i);
    return true;
  }
  // Replaces the text under `key` when it is held with a text of the same length.
  bool replace_same_length(std::uint32_t key, std::string_view text) noexcept {
    if (block_ == nullptr) return false;
    const auto& h = *header();
    const std::size_t n = detail::count_of(h, detail::kStringKind);
    const std::size_t i = index_to_write<detail::kStringKind>(h, n, key);
    if (i == n) return false;
    const std::byte* ends = block_ + detail::values_offset(h, detail::kStringKind);
    const auto end = detail::load<std::uint32_t>(ends + 4 * i);
    const auto begin = i == 0 ? 0U : detail::load<std::uint32_t>(ends + 4 * (i - 1));
    if (end - begin != text.size()) return false;
    if (!text.empty()) std::memmove(block_ + detail::text_offset(h) + begin, text.data(), text.size());
    return true;
  }
  [[nodiscard]] const std::byte* stored_value(unsigned kind, std::size_t i) const noexcept {
    return block_ + detail::values_offset(*header(), kind) + detail::kStoredSize[kind] * i;
  }
  [[nodiscard]] std::string_view text_at(std::size_t i) const noexcept;

  template <unsigned Kind>
  bool assign_fixed(std::uint32_t key, const void* value);
  void insert_fixed(unsigned kind, std::size_t i, std::uint32_t key, const void* value);
  bool assign_text(std::uint32_t key, std::string_view text);
  std::size_t erase_key(unsigned kind, std::uint32_t key);
  void clear_kind(unsigned kind);
  void release() noexcept;

  std::byte* block_ = nullptr;
};

/// One section of a store: an ordered map from `K` to its kind's value, with the `std::map`
/// operations the system uses. Cheap to copy; refers to the store, whose changes it sees. The
/// const view (`Mutable` false) only reads.
template <typename K, bool Mutable>
class PropertySectionView {
  using Kind = detail::PropertyKindOf<K>;
  using Store = std::conditional_t<Mutable, WorldObjectProperties, const WorldObjectProperties>;

 public:
  using key_type = K;
  /// What one writes: `std::string` for strings.
  using mapped_type = typename Kind::Mapped;
  /// What iteration gives: `std::pair<K, std::string_view>` for strings.
  using value_type = std::pair<K, typename Kind::View>;
  using iterator = PropertySectionIterator<K>;
  using const_iterator = PropertySectionIterator<K>;

  explicit PropertySectionView(Store& store) noexcept : store_(&store) {}
  /// A mutable view reads as a const one.
  operator PropertySectionView<K, false>() const noexcept  // NOLINT(google-explicit-constructor)
    requires Mutable
  {
    return PropertySectionView<K, false>(*store_);
  }

  [[nodiscard]] std::size_t size() const noexcept { return store_->count(Kind::kIndex); }
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }
  [[nodiscard]] iterator begin() const noexcept { return iterator(store_->block_, 0); }
  [[nodiscard]] iterator end() const noexcept { return iterator(store_->block_, size()); }

  [[nodiscard]] iterator find(K key) const noexcept {
    return iterator(store_->block_, store_->template find_index<Kind::kIndex>(static_cast<std::uint32_t>(key)));
  }
  [[nodiscard]] bool contains(K key) const noexcept {
    return store_->template find_index<Kind::kIndex>(static_cast<std::uint32_t>(key)) != size();
  }

  /// The value under `key`, or null (for strings: the text, or nothing). A pointer or text
  /// borrows from the store: valid until the store changes.
  [[nodiscard]] auto get(K key) const noexcept {
    if constexpr (std::is_same_v<K, PropertyString>) {
      const std::size_t i = store_->template find_index<Kind::kIndex>(static_cast<std::uint32_t>(key));
      return i != size() ? std::optional<std::string_view>(store_->text_at(i)) : std::nullopt;
    } else {
      using V = typename Kind::Stored;
      const std::byte* v = store_->template find_value<Kind::kIndex>(static_cast<std::uint32_t>(key));
      return v != nullptr ? std::launder(reinterpret_cast<const V*>(v)) : nullptr;
    }
  }

  /// Stores `value` under `key`, replacing any previous value. True when the key was new.
  bool insert_or_assign(K key, const mapped_type& value)
    requires(Mutable && !std::is_same_v<K, PropertyString>)
  {
    const typename Kind::Stored stored = value;
    if (std::byte* held = store_->template find_value<Kind::kIndex, true>(static_cast<std::uint32_t>(key))) {
      std::memcpy(held, &stored, sizeof(stored));
      return false;
    }
    return store_->template assign_fixed<Kind::kIndex>(static_cast<std::uint32_t>(key), &stored);
  }
  bool insert_or_assign(K key, std::string_view text)
    requires(Mutable && std::is_same_v<K, PropertyString>)
  {
    if (store_->replace_same_length(static_cast<std::uint32_t>(key), text)) return false;
    return store_->assign_text(static_cast<std::uint32_t>(key), text);
  }

  /// Removes `key`; returns the number of entries removed (0 or 1).
  std::size_t erase(K key)
    requires Mutable
  {
    return store_->erase_key(Kind::kIndex, static_cast<std::uint32_t>(key));
  }

  /// Removes every entry of this section.
  void clear()
    requires Mutable
  {
    store_->clear_kind(Kind::kIndex);
  }

 private:
  Store* store_;
};

inline WorldObjectProperties::Section<PropertyInt> WorldObjectProperties::ints() noexcept { return Section<PropertyInt>(*this); }
inline WorldObjectProperties::Section<PropertyInt64> WorldObjectProperties::int64s() noexcept {
  return Section<PropertyInt64>(*this);
}
inline WorldObjectProperties::Section<PropertyBool> WorldObjectProperties::bools() noexcept {
  return Section<PropertyBool>(*this);
}
inline WorldObjectProperties::Section<PropertyFloat> WorldObjectProperties::floats() noexcept {
  return Section<PropertyFloat>(*this);
}
inline WorldObjectProperties::Section<PropertyString> WorldObjectProperties::strings() noexcept {
  return Section<PropertyString>(*this);
}
inline WorldObjectProperties::Section<PropertyDataId> WorldObjectProperties::data_ids() noexcept {
  return Section<PropertyDataId>(*this);
}
inline WorldObjectProperties::Section<PropertyInstanceId> WorldObjectProperties::instance_ids() noexcept {
  return Section<PropertyInstanceId>(*this);
}
inline WorldObjectProperties::ConstSection<PropertyInt> WorldObjectProperties::ints() const noexcept {
  return ConstSection<PropertyInt>(*this);
}
inline WorldObjectProperties::ConstSection<PropertyInt64> WorldObjectProperties::int64s() const noexcept {
  return ConstSection<PropertyInt64>(*this);
}
inline WorldObjectProperties::ConstSection<PropertyBool> WorldObjectProperties::bools() const noexcept {
  return ConstSection<PropertyBool>(*this);
}
inline WorldObjectProperties::ConstSection<PropertyFloat> WorldObjectProperties::floats() const noexcept {
  return ConstSection<PropertyFloat>(*this);
}
inline WorldObjectProperties::ConstSection<PropertyString> WorldObjectProperties::strings() const noexcept {
  return ConstSection<PropertyString>(*this);
}
inline WorldObjectProperties::ConstSection<PropertyDataId> WorldObjectProperties::data_ids() const noexcept {
  return ConstSection<PropertyDataId>(*this);
}
inline WorldObjectProperties::ConstSection<PropertyInstanceId> WorldObjectProperties::instance_ids() const noexcept {
  return ConstSection<PropertyInstanceId>(*this);
}
template <typename K>
WorldObjectProperties::Section<K> WorldObjectProperties::section() noexcept {
  return Section<K>(*this);
}
template <typename K>
WorldObjectProperties::ConstSection<K> WorldObjectProperties::section() const noexcept {
  return ConstSection<K>(*this);
}

inline std::string_view WorldObjectProperties::text_at(std::size_t i) const noexcept {
  const auto& h = *header();
  const std::byte* ends = block_ + detail::values_offset(h, detail::kStringKind);
  const auto end = detail::load<std::uint32_t>(ends + 4 * i);
  const auto begin = i == 0 ? 0U : detail::load<std::uint32_t>(ends + 4 * (i - 1));
  return {reinterpret_cast<const char*>(block_ + detail::text_offset(h)) + begin, end - begin};
}

namespace detail {

// What the read accessors below go through: the value copied out, found and read in one test.
struct PropertyReader {
  template <typename K>
  [[nodiscard]] static bool read(const WorldObjectProperties& store, K key, typename PropertyKindOf<K>::Stored& out) noexcept {
    return store.template read_value<PropertyKindOf<K>::kIndex>(static_cast<std::uint32_t>(key), out);
  }
  template <typename K>
  [[nodiscard]] static std::optional<typename PropertyKindOf<K>::Stored> read(const WorldObjectProperties& store, K key) noexcept {
    typename PropertyKindOf<K>::Stored v{};
    return read(store, key, v) ? std::optional<typename PropertyKindOf<K>::Stored>(v) : std::nullopt;
  }
};

}  // namespace detail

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
  return detail::PropertyReader::read(property_store(holder), key);
}

template <WorldObjectPropertyAccessors T>
[[nodiscard]] std::optional<std::int64_t> get_int64_prop(const T& holder, PropertyInt64 key) noexcept {
  return detail::PropertyReader::read(property_store(holder), key);
}

template <WorldObjectPropertyAccessors T>
[[nodiscard]] std::optional<double> get_float_prop(const T& holder, PropertyFloat key) noexcept {
  return detail::PropertyReader::read(property_store(holder), key);
}

/// The text borrows from the store: valid until the store changes.
template <WorldObjectPropertyAccessors T>
[[nodiscard]] std::optional<std::string_view> get_string_prop(const T& holder, PropertyString key) noexcept {
  return property_store(holder).strings().get(key);
}

template <WorldObjectPropertyAccessors T>
[[nodiscard]] bool get_bool_prop(const T& holder, PropertyBool key) noexcept {
  bool v = false;
  (void)detail::PropertyReader::read(property_store(holder), key, v);
  return v;
}

template <WorldObjectPropertyAccessors T>
[[nodiscard]] std::optional<std::uint32_t> get_data_prop(const T& holder, PropertyDataId key) noexcept {
  std::uint32_t v = 0;
  (void)detail::PropertyReader::read(property_store(holder), key, v);
  return v != 0 ? std::optional<std::uint32_t>(v) : std::nullopt;
}

template <WorldObjectPropertyAccessors T>
[[nodiscard]] std::optional<Guid> get_instance_prop(const T& holder, PropertyInstanceId key) noexcept {
  Guid v = Guid::null();
  (void)detail::PropertyReader::read(property_store(holder), key, v);
  return !v.is_null() ? std::optional<Guid>(v) : std::nullopt;
}

}  // namespace sorrelwick::common
