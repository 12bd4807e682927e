// SPDX-License-Identifier: MIT
#include "sorrelwick/common/properties.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace sorrelwick::common {

// Turns numerically keyed property values into typed updates and folds those updates into a store
// that keeps one container per kind. The raw factories look the number up in the enum of their
// kind: a known key gives the typed alternative, an unknown one a raw alternative that still
// carries number and value. `apply` then visits the alternative and lets `Apply` change the one
// container it concerns, while `merge` combines two whole stores kind by kind.
PropertyUpdate PropertyUpdate::try_from_raw_int(std::uint32_t key, std::int32_t value) {
  if (const auto k = from_repr<PropertyInt>(key)) {
    return Int{*k, value};
  }
  return RawInt{key, value};
}

PropertyUpdate PropertyUpdate::try_from_raw_bool(std::uint32_t key, bool value) {
  if (const auto k = from_repr<PropertyBool>(key)) {
    return Bool{*k, value};
  }
  return RawBool{key, value};
}

PropertyUpdate PropertyUpdate::try_from_raw_float(std::uint32_t key, double value) {
  if (const auto k = from_repr<PropertyFloat>(key)) {
    return Float{*k, value};
  }
  return RawFloat{key, value};
}

// `value` is moved in just one of the two returns, so the raw form still receives the full text
// when the key is unknown.
PropertyUpdate PropertyUpdate::try_from_raw_string(std::uint32_t key, std::string value) {
  if (const auto k = from_repr<PropertyString>(key)) {
    return String{*k, std::move(value)};
  }
  return RawString{key, std::move(value)};
}

PropertyUpdate PropertyUpdate::try_from_raw_did(std::uint32_t key, std::uint32_t value) {
  if (const auto k = from_repr<PropertyDataId>(key)) {
    return DataId{*k, value};
  }
  return RawDataId{key, value};
}

// The typed form wraps the number in a `Guid` and the raw form keeps the plain integer, so `Apply`
// has to do the same wrapping when it resolves a raw key later.
PropertyUpdate PropertyUpdate::try_from_raw_iid(std::uint32_t key, std::uint32_t value) {
  if (const auto k = from_repr<PropertyInstanceId>(key)) {
    return InstanceId{*k, Guid{value}};
  }
  return RawInstanceId{key, value};
}

namespace {

using detail::kBoolKind;
using detail::kFloatKind;
using detail::kInstanceIdKind;
using detail::kInt64Kind;
using detail::kIntKind;
using detail::kDataIdKind;
using detail::kPropertyKinds;
using detail::kStoredSize;
using detail::kStringKind;
using detail::PropertyBlockHeader;

// ---- Block shapes -----------------------------------------------------------------------------

// What fixes a block's layout: the entries per kind, the key width and the texts' total length.
struct Shape {
  std::array<std::size_t, kPropertyKinds> counts{};
  bool wide = false;
  std::size_t text = 0;
};

// The block's parts in their order: the value arrays (8-byte, then 4-byte), the seven key arrays,
// the booleans, the texts.
constexpr std::size_t kSegments = 15;
constexpr std::size_t kTextSegment = 14;
constexpr std::array<unsigned, 6> kValueOrder = {kInt64Kind, kFloatKind, kIntKind, kDataIdKind, kInstanceIdKind,
                                                 kStringKind};

// The kinds in their places (the inverse of `detail::kPlace`).
constexpr std::array<unsigned, kPropertyKinds> kByPlace = {kInt64Kind,      kFloatKind,  kIntKind, kDataIdKind,
                                                           kInstanceIdKind, kStringKind, kBoolKind};
static_assert([] {
  for (unsigned k = 0; k < kPropertyKinds; ++k) {
    if (kByPlace[detail::kPlace[k]] != k) return false;
  }
  for (std::size_t i = 0; i < kValueOrder.size(); ++i) {
    if (kValueOrder[i] != kByPlace[i]) return false;
  }
  return true;
}());

constexpr std::size_t value_segment(unsigned kind) noexcept { return kind == kBoolKind ? 13 : detail::kPlace[kind]; }
constexpr std::size_t key_segment(unsigned kind) noexcept { return 6 + detail::kPlace[kind]; }

struct Layout {
  std::array<std::size_t, kSegments> offset{};
  std::array<std::size_t, kSegments> length{};
  std::size_t used = 0;
};

Layout layout_of(const Shape& s) noexcept {
  Layout l;
  const std::size_t key_bytes = s.wide ? 4 : 2;
  for (std::size_t i = 0; i < kValueOrder.size(); ++i) {
    l.length[i] = s.counts[kValueOrder[i]] * kStoredSize[kValueOrder[i]];
  }
  for (unsigned k = 0; k < kPropertyKinds; ++k) {
    l.length[key_segment(k)] = s.counts[k] * key_bytes;
  }
  l.length[13] = s.counts[kBoolKind];
  l.length[kTextSegment] = s.text;
  std::size_t at = detail::kPropertyHeaderBytes;
  for (std::size_t i = 0; i < kSegments; ++i) {
    l.offset[i] = at;
    at += l.length[i];
  }
  std::size_t entries = 0;
  for (const auto c : s.counts) entries += c;
  l.used = entries == 0 ? 0 : at;
  return l;
}

const PropertyBlockHeader& header_of(const std::byte* block) noexcept {
  return *std::launder(reinterpret_cast<const PropertyBlockHeader*>(block));
}

std::size_t text_length(const std::byte* block) noexcept {
  const auto& h = header_of(block);
  const std::size_t n = detail::count_of(h, kStringKind);
  if (n == 0) return 0;
  return detail::load<std::uint32_t>(block + detail::values_offset(h, kStringKind) + 4 * (n - 1));
}

Shape shape_of(const std::byte* block) noexcept {
  Shape s;
  if (block == nullptr) return s;
  const auto& h = header_of(block);
  for (unsigned k = 0; k < kPropertyKinds; ++k) s.counts[k] = detail::count_of(h, k);
  s.wide = h.wide_keys != 0;
  s.text = text_length(block);
  return s;
}

// The block size kept for `used` bytes: the sizes common allocators hand out (16 k + 8) while
// small, then steps of an eighth of the size. `capacity_for(capacity_for(n)) == capacity_for(n)`,
// so a block sized for n can take anything up to that size in place.
std::size_t capacity_for(std::size_t used) noexcept {
  if (used <= 1016) {
    return (used + 8 + 15) / 16 * 16 - 8;
  }
  const std::size_t step = std::bit_floor(used) / 8;
  return (used + step - 1) / step * step;
}

[[noreturn, gnu::noinline, gnu::cold]] void throw_too_large(const char* what) { throw std::length_error(what); }

inline void check_limits(const Shape& s) {
  std::size_t total = 0;
  for (const auto c : s.counts) total += c;
  if (total > std::numeric_limits<std::uint16_t>::max()) [[unlikely]] {
    throw_too_large("WorldObjectProperties: too many entries");
  }
  if (s.text > std::numeric_limits<std::uint32_t>::max()) [[unlikely]] {
    throw_too_large("WorldObjectProperties: texts too long");
  }
}

std::byte* allocate_block(std::size_t used) {
  void* raw = ::operator new(capacity_for(used));
  return static_cast<std::byte*>(raw);
}

// Size classes for a block with spare room, as kept in the header's `room`: 1..64 name
// 16 c - 8 bytes, 65 on eight steps per doubling from 1024 bytes; 0 names none (the block is
// `capacity_for` of what it holds).
constexpr std::size_t kSmallClasses = 64;
constexpr std::size_t kMaxRoomClass = 255;

std::size_t class_size(std::size_t c) noexcept {
  if (c <= kSmallClasses) return 16 * c - 8;
  const std::size_t k = c - kSmallClasses - 1;
  return (std::size_t{1024} + 128 * (k % 8)) << (k / 8);
}

// The class of `capacity`, a value `capacity_for` gives, or 0 when it has none.
std::size_t class_of(std::size_t capacity) noexcept {
  if (capacity <= 1016) return (capacity + 8) / 16;
  const std::size_t top = std::bit_floor(capacity);
  const std::size_t octave = static_cast<std::size_t>(std::countr_zero(top)) - 10;
  const std::size_t c = kSmallClasses + 1 + 8 * octave + (capacity - top) / (top / 8);
  return c <= kMaxRoomClass ? c : 0;
}

// The bytes the block holds room for.
std::size_t capacity_of(const std::byte* block, std::size_t used) noexcept {
  const std::uint8_t room = std::launder(reinterpret_cast<const PropertyBlockHeader*>(block))->room;
  return room != 0 ? class_size(room) : capacity_for(used);
}

// A block for `needed` bytes replacing one of `capacity` that is too small: half as much again
// as it had, so that a run of n inserts reallocates O(log n) times; `room` gets its class.
std::byte* allocate_grown(std::size_t capacity, std::size_t needed, std::uint8_t& room) {
  const std::size_t grown = capacity_for(std::max(needed, capacity + capacity / 2));
  const std::size_t c = class_of(grown);
  room = static_cast<std::uint8_t>(c);
  return static_cast<std::byte*>(::operator new(c != 0 ? grown : capacity_for(needed)));
}

// Written field by field where it lives: a header put together on the stack and then copied
// whole would be read back in one piece right after its parts were stored, which stalls.
void write_header(std::byte* block, const Shape& s, std::uint8_t room = 0) noexcept {
  auto* h = ::new (static_cast<void*>(block)) PropertyBlockHeader;
  std::size_t end = 0;
  for (unsigned place = 0; place < kPropertyKinds; ++place) {
    end += s.counts[kByPlace[place]];
    h->ends[place] = static_cast<std::uint16_t>(end);
  }
  h->wide_keys = s.wide ? 1 : 0;
  h->room = room;
}

void store_key(std::byte* at, std::uint32_t key, bool wide) noexcept {
  if (wide) {
    std::memcpy(at, &key, 4);
  } else {
    const auto narrow = static_cast<std::uint16_t>(key);
    std::memcpy(at, &narrow, 2);
  }
}

// The position of the first key not below `key` in `kind`.
std::size_t lower_bound_in(const std::byte* block, unsigned kind, std::uint32_t key) noexcept {
  if (block == nullptr) return 0;
  const auto& h = header_of(block);
  const std::byte* keys = block + detail::keys_offset(h, kind);
  const std::size_t n = detail::count_of(h, kind);
  if (h.wide_keys != 0) return detail::lower_bound_keys<std::uint32_t>(keys, n, key);
  if (key > 0xFFFF) return n;
  return detail::lower_bound_keys<std::uint16_t>(keys, n, key);
}

std::uint32_t key_at(const std::byte* block, unsigned kind, std::size_t i) noexcept {
  const auto& h = header_of(block);
  return detail::load_key(block + detail::keys_offset(h, kind), i, h.wide_keys != 0);
}

// ---- Edits ------------------------------------------------------------------------------------

// One change inside a segment: at byte `at` of the old segment, `removed` bytes go and `inserted`
// bytes (left for the caller to write) come.
struct Splice {
  std::size_t at = 0;
  std::size_t removed = 0;
  std::size_t inserted = 0;
};

// Rebuilds `block` (of shape `from`) into shape `to` with the splices given, in place when the
// block's room allows, else into a new block (the old one is freed). Every splice either grows
// or shrinks, all in the same direction, so moving the parts from the far end (growing) or the
// near end (shrinking) never overwrites a part still to move. Returns the block.
std::byte* reshape(std::byte* block, const Shape& from, const Shape& to, const std::array<Splice, kSegments>& splices) {
  check_limits(to);
  const Layout a = layout_of(from);
  const Layout b = layout_of(to);
  struct Chunk {
    std::size_t from, to, length;
  };
  std::array<Chunk, 2 * kSegments> chunks{};
  std::size_t n = 0;
  // Neighbouring parts that move by the same distance move as one.
  const auto add = [&](std::size_t source, std::size_t target, std::size_t length) {
    if (length == 0) return;
    if (n > 0 && chunks[n - 1].from + chunks[n - 1].length == source &&
        chunks[n - 1].to + chunks[n - 1].length == target) {
      chunks[n - 1].length += length;
    } else {
      chunks[n++] = {source, target, length};
    }
  };
  for (std::size_t s = 0; s < kSegments; ++s) {
    const Splice& sp = splices[s];
    add(a.offset[s], b.offset[s], sp.at);
    add(a.offset[s] + sp.at + sp.removed, b.offset[s] + sp.at + sp.inserted, a.length[s] - sp.at - sp.removed);
  }
  const std::size_t capacity = block != nullptr ? capacity_of(block, a.used) : 0;
  const bool in_place = block != nullptr && b.used <= capacity;
  if (in_place) {
    const std::uint8_t room = header_of(block).room;
    if (b.used >= a.used) {
      for (std::size_t i = n; i-- > 0;) {
        if (chunks[i].length != 0 && chunks[i].from != chunks[i].to) {
          std::memmove(block + chunks[i].to, block + chunks[i].from, chunks[i].length);
        }
      }
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        if (chunks[i].length != 0 && chunks[i].from != chunks[i].to) {
          std::memmove(block + chunks[i].to, block + chunks[i].from, chunks[i].length);
        }
      }
    }
    write_header(block, to, room);
    return block;
  }
  std::uint8_t room = 0;
  std::byte* fresh = nullptr;
  if (block != nullptr && b.used > a.used) {
    fresh = allocate_grown(capacity, b.used, room);
  } else {
    fresh = allocate_block(b.used);
  }
  if (block != nullptr) {
    for (std::size_t i = 0; i < n; ++i) {
      if (chunks[i].length != 0) {
        std::memcpy(fresh + chunks[i].to, block + chunks[i].from, chunks[i].length);
      }
    }
    ::operator delete(block);
  }
  write_header(fresh, to, room);
  return fresh;
}

constexpr std::size_t kFirstRoom = 56;

// A block holding one entry: `value` (of its kind's stored size), or `text` for a string.
std::byte* single_entry_block(unsigned kind, std::uint32_t key, const void* value, std::string_view text) {
  Shape shape;
  shape.counts[kind] = 1;
  shape.wide = key > 0xFFFF;
  shape.text = kind == kStringKind ? text.size() : 0;
  check_limits(shape);
  const Layout l = layout_of(shape);
  // A store begun by one number is usually about to take more: it starts with room for a few
  // (a text, as a new entity's name, gets what it holds).
  const std::size_t size = kind == kStringKind ? capacity_for(l.used) : std::max(kFirstRoom, capacity_for(l.used));
  auto* block = static_cast<std::byte*>(::operator new(size));
  write_header(block, shape, static_cast<std::uint8_t>(size == capacity_for(l.used) ? 0 : class_of(size)));
  store_key(block + l.offset[key_segment(kind)], key, shape.wide);
  if (kind == kStringKind) {
    const auto end = static_cast<std::uint32_t>(text.size());
    std::memcpy(block + l.offset[value_segment(kind)], &end, 4);
    if (!text.empty()) std::memcpy(block + l.offset[kTextSegment], text.data(), text.size());
  } else {
    std::memcpy(block + l.offset[value_segment(kind)], value, kStoredSize[kind]);
  }
  return block;
}

// Adds `delta` to the text ends of strings [first, count).
void shift_text_ends(std::byte* block, std::size_t first, std::ptrdiff_t delta) noexcept {
  if (delta == 0) return;
  const auto& h = header_of(block);
  std::byte* ends = block + detail::values_offset(h, kStringKind);
  for (std::size_t j = first; j < detail::count_of(h, kStringKind); ++j) {
    auto end = detail::load<std::uint32_t>(ends + 4 * j);
    end = static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(end) + delta);
    std::memcpy(ends + 4 * j, &end, 4);
  }
}

std::uint32_t text_begin(const std::byte* block, std::size_t i) noexcept {
  if (i == 0) return 0;
  const auto& h = header_of(block);
  return detail::load<std::uint32_t>(block + detail::values_offset(h, kStringKind) + 4 * (i - 1));
}

// Rewrites a narrow block with four-byte keys.
std::byte* widen(std::byte* block) {
  const Shape from = shape_of(block);
  Shape to = from;
  to.wide = true;
  const Layout a = layout_of(from);
  const Layout b = layout_of(to);
  std::byte* fresh = allocate_block(b.used);
  for (std::size_t s = 0; s < kSegments; ++s) {
    if (s >= 6 && s <= 12) {
      for (std::size_t i = 0; i < a.length[s] / 2; ++i) {
        store_key(fresh + b.offset[s] + 4 * i, detail::load<std::uint16_t>(block + a.offset[s] + 2 * i), true);
      }
    } else if (a.length[s] != 0) {
      std::memcpy(fresh + b.offset[s], block + a.offset[s], a.length[s]);
    }
  }
  write_header(fresh, to);
  ::operator delete(block);
  return fresh;
}

// ---- Sources of entries, for merging --------------------------------------------------------

// One kind of a block, read in place.
struct BlockKind {
  const std::byte* keys = nullptr;
  const std::byte* values = nullptr;
  const char* texts = nullptr;
  std::size_t n = 0;
  std::size_t value_size = 0;
  bool wide = false;

  BlockKind(const std::byte* block, unsigned kind) noexcept : value_size(kStoredSize[kind]) {
    if (block != nullptr) {
      const auto& h = header_of(block);
      keys = block + detail::keys_offset(h, kind);
      values = block + detail::values_offset(h, kind);
      texts = reinterpret_cast<const char*>(block + detail::text_offset(h));
      n = detail::count_of(h, kind);
      wide = h.wide_keys != 0;
    }
  }
  [[nodiscard]] std::size_t count() const noexcept { return n; }
  [[nodiscard]] std::uint32_t key(std::size_t i) const noexcept { return detail::load_key(keys, i, wide); }
  [[nodiscard]] const std::byte* value(std::size_t i) const noexcept { return values + value_size * i; }
  [[nodiscard]] std::string_view text(std::size_t i) const noexcept {
    const auto end = detail::load<std::uint32_t>(values + 4 * i);
    const auto begin = i == 0 ? 0U : detail::load<std::uint32_t>(values + 4 * (i - 1));
    return {texts + begin, end - begin};
  }
};

// The entries of a block.
struct BlockSource {
  static constexpr bool kChecked = true;  // a block's keys are in order
  const std::byte* block;

  template <unsigned K>
  [[nodiscard]] BlockKind kind() const noexcept {
    return BlockKind(block, K);
  }
  [[nodiscard]] bool wide() const noexcept { return block != nullptr && header_of(block).wide_keys != 0; }
};

// One kind of an `Entries`.
template <typename K, typename V>
struct SpanKind {
  std::span<const PropertyEntry<K, V>> entries;

  [[nodiscard]] std::size_t count() const noexcept { return entries.size(); }
  [[nodiscard]] std::uint32_t key(std::size_t i) const noexcept { return static_cast<std::uint32_t>(entries[i].key); }
  [[nodiscard]] const std::byte* value(std::size_t i) const noexcept {
    return reinterpret_cast<const std::byte*>(&entries[i].value);
  }
  [[nodiscard]] std::string_view text(std::size_t i) const noexcept {
    if constexpr (std::is_same_v<V, std::string_view>) {
      return entries[i].value;
    } else {
      return {};
    }
  }
};

// The entries of an `Entries`, whose order `overlay_block` checks as it counts them.
struct EntriesSource {
  static constexpr bool kChecked = false;
  const WorldObjectProperties::Entries& e;

  template <unsigned K>
  [[nodiscard]] auto kind() const noexcept {
    if constexpr (K == kIntKind) return SpanKind<PropertyInt, std::int32_t>{e.ints};
    else if constexpr (K == kInt64Kind) return SpanKind<PropertyInt64, std::int64_t>{e.int64s};
    else if constexpr (K == kBoolKind) return SpanKind<PropertyBool, bool>{e.bools};
    else if constexpr (K == kFloatKind) return SpanKind<PropertyFloat, double>{e.floats};
    else if constexpr (K == kStringKind) return SpanKind<PropertyString, std::string_view>{e.strings};
    else if constexpr (K == kDataIdKind) return SpanKind<PropertyDataId, std::uint32_t>{e.data_ids};
    else return SpanKind<PropertyInstanceId, Guid>{e.instance_ids};
  }
};

static_assert(sizeof(bool) == 1 && sizeof(Guid) == 4 && std::is_trivially_copyable_v<Guid>);

template <typename F>
void for_each_kind(F&& f) {
  [&]<unsigned... K>(std::integer_sequence<unsigned, K...>) {
    (f.template operator()<K>(), ...);
  }(std::make_integer_sequence<unsigned, kPropertyKinds>{});
}

// What one kind of an overlay comes to: its entries, its texts' length, whether the source's
// keys were in order and its largest key, and whether it changes nothing but values.
struct KindCount {
  std::size_t n = 0;
  std::size_t text = 0;
  std::uint32_t widest = 0;
  bool ordered = true;
  bool same_shape = true;
};

template <unsigned K, bool Checked, typename Theirs>
KindCount count_kind(const BlockKind& mine, const Theirs& theirs) noexcept {
  KindCount c;
  const std::size_t na = mine.count();
  const std::size_t nb = theirs.count();
  if constexpr (!Checked) {
    bool ordered = true;
    for (std::size_t j = 1; j < nb; ++j) ordered &= theirs.key(j - 1) < theirs.key(j);
    c.ordered = ordered;
  }
  if (nb != 0) c.widest = theirs.key(nb - 1);
  if (na == 0) {
    c.n = nb;
    c.same_shape = nb == 0;
    if constexpr (K == kStringKind) {
      for (std::size_t j = 0; j < nb; ++j) c.text += theirs.text(j).size();
    }
    return c;
  }
  std::size_t i = 0;
  std::size_t n = 0;
  std::size_t text = 0;
  bool same = true;
  for (std::size_t j = 0; j < nb; ++j) {
    const std::uint32_t key = theirs.key(j);
    while (i < na && mine.key(i) < key) {
      if constexpr (K == kStringKind) text += mine.text(i).size();
      ++i;
      ++n;
    }
    if (i < na && mine.key(i) == key) {
      if constexpr (K == kStringKind) same &= mine.text(i).size() == theirs.text(j).size();
      ++i;
    } else {
      same = false;  // a new key
    }
    if constexpr (K == kStringKind) text += theirs.text(j).size();
    ++n;
  }
  c.n = n + (na - i);
  if constexpr (K == kStringKind) {
    for (; i < na; ++i) text += mine.text(i).size();
  }
  c.text = text;
  c.same_shape = same;
  return c;
}

// Overwrites the values of keys the block holds (every key of the source is one of them).
template <unsigned K, typename Theirs>
void overwrite_kind(std::byte* block, std::size_t texts, const BlockKind& mine, const Theirs& theirs) noexcept {
  std::byte* values = block + (mine.values - block);
  std::size_t i = 0;
  for (std::size_t j = 0; j < theirs.count(); ++j) {
    const std::uint32_t key = theirs.key(j);
    while (mine.key(i) < key) ++i;
    if constexpr (K == kStringKind) {
      const std::string_view t = theirs.text(j);
      if (!t.empty()) std::memmove(block + texts + text_begin(block, i), t.data(), t.size());
    } else {
      std::memcpy(values + kStoredSize[K] * i, theirs.value(j), kStoredSize[K]);
    }
    ++i;
  }
}

// Writes one kind of the union into a new block.
template <unsigned K, typename Theirs>
void write_kind(std::byte* fresh, const Layout& l, bool wide, std::size_t& text_at, const BlockKind& mine,
                const Theirs& theirs) noexcept {
  std::byte* keys = fresh + l.offset[key_segment(K)];
  std::byte* values = fresh + l.offset[value_segment(K)];
  char* texts = reinterpret_cast<char*>(fresh + l.offset[kTextSegment]);
  constexpr std::size_t size = kStoredSize[K];
  const std::size_t na = mine.count();
  const std::size_t nb = theirs.count();
  if (na == 0 && !wide) {
    // The common case (a kind the store did not hold yet): a straight copy.
    if constexpr (K == kStringKind) {
      std::size_t at = text_at;
      for (std::size_t j = 0; j < nb; ++j) {
        const auto narrow = static_cast<std::uint16_t>(theirs.key(j));
        std::memcpy(keys + 2 * j, &narrow, 2);
        const std::string_view t = theirs.text(j);
        if (!t.empty()) std::memcpy(texts + at, t.data(), t.size());
        at += t.size();
        const auto end = static_cast<std::uint32_t>(at);
        std::memcpy(values + 4 * j, &end, 4);
      }
      text_at = at;
    } else {
      for (std::size_t j = 0; j < nb; ++j) {
        const auto narrow = static_cast<std::uint16_t>(theirs.key(j));
        std::memcpy(keys + 2 * j, &narrow, 2);
        std::memcpy(values + size * j, theirs.value(j), size);
      }
    }
    return;
  }
  const std::size_t key_bytes = wide ? 4 : 2;
  std::size_t n = 0;
  const auto put = [&](const auto& from, std::size_t at, std::uint32_t key) {
    store_key(keys + key_bytes * n, key, wide);
    if constexpr (K == kStringKind) {
      const std::string_view t = from.text(at);
      if (!t.empty()) std::memcpy(texts + text_at, t.data(), t.size());
      text_at += t.size();
      const auto end = static_cast<std::uint32_t>(text_at);
      std::memcpy(values + 4 * n, &end, 4);
    } else {
      std::memcpy(values + size * n, from.value(at), size);
    }
    ++n;
  };
  std::size_t i = 0;
  for (std::size_t j = 0; j < nb; ++j) {
    const std::uint32_t key = theirs.key(j);
    while (i < na && mine.key(i) < key) {
      put(mine, i, mine.key(i));
      ++i;
    }
    if (i < na && mine.key(i) == key) ++i;
    put(theirs, j, key);
  }
  for (; i < na; ++i) put(mine, i, mine.key(i));
}

// Writes `source` over the store's block: the union of both, the source's value winning under a
// key both hold. In place when no key is new and no text changes length; else one new block.
// Nothing changes when the source's keys are out of order (it throws).
template <typename Source>
std::byte* overlay_block(std::byte* block, const Source& source) {
  const BlockSource mine_all{block};
  Shape to;
  bool same_shape = block != nullptr;
  bool ordered = true;
  std::uint32_t widest = 0;
  for_each_kind([&]<unsigned K>() {
    const KindCount c =
        count_kind<K, Source::kChecked>(mine_all.template kind<K>(), source.template kind<K>());
    to.counts[K] = c.n;
    to.text += c.text;
    widest = std::max(widest, c.widest);
    ordered = ordered && c.ordered;
    same_shape = same_shape && c.same_shape;
  });
  if (!ordered) {
    throw std::invalid_argument("WorldObjectProperties::overlay: keys not strictly ascending");
  }
  to.wide = mine_all.wide() || widest > 0xFFFF;
  same_shape = same_shape && to.wide == mine_all.wide();

  if (same_shape) {
    const std::size_t texts = detail::text_offset(header_of(block));
    for_each_kind([&]<unsigned K>() {
      overwrite_kind<K>(block, texts, mine_all.template kind<K>(), source.template kind<K>());
    });
    return block;
  }

  check_limits(to);
  const Layout l = layout_of(to);
  if (l.used == 0) {
    ::operator delete(block);
    return nullptr;
  }
  std::byte* fresh = allocate_block(l.used);
  write_header(fresh, to);
  std::size_t text_at = 0;
  for_each_kind([&]<unsigned K>() {
    write_kind<K>(fresh, l, to.wide, text_at, mine_all.template kind<K>(), source.template kind<K>());
  });
  ::operator delete(block);
  return fresh;
}

// ---- A store written from slots ----------------------------------------------------------------

template <typename Key, typename V>
using SlotsOf = WorldObjectProperties::Slots<Key, V>;

// The set bits of `x`, without the library call `std::popcount` becomes on the baseline
// instruction set.
constexpr std::size_t bit_count(std::uint64_t x) noexcept {
  x -= (x >> 1) & 0x5555'5555'5555'5555;
  x = (x & 0x3333'3333'3333'3333) + ((x >> 2) & 0x3333'3333'3333'3333);
  x = (x + (x >> 4)) & 0x0F0F'0F0F'0F0F'0F0F;
  return static_cast<std::size_t>((x * 0x0101'0101'0101'0101) >> 56);
}
static_assert(bit_count(0) == 0 && bit_count(~std::uint64_t{0}) == 64 && bit_count(0x8000'0000'0000'0101) == 3);

// The kind's present entries: how many, the largest key, and the texts' length.
template <unsigned K, typename Key, typename V>
void count_slots(const SlotsOf<Key, V>& s, Shape& to, std::uint32_t& widest) noexcept {
  if (s.present == 0) return;
  to.counts[K] = bit_count(s.present);
  const auto top = static_cast<std::size_t>(63 - std::countl_zero(s.present));
  widest = std::max(widest, static_cast<std::uint32_t>(s.keys[top]));
  if constexpr (K == kStringKind) {
    for (std::uint64_t bits = s.present; bits != 0; bits &= bits - 1) {
      to.text += s.values[std::countr_zero(bits)].size();
    }
  }
}

// Whether the keys up to the last present slot ascend strictly (checked in debug builds only:
// the slots' keys are the caller's fixed table).
template <typename Key, typename V>
[[maybe_unused]] bool slots_ordered(const SlotsOf<Key, V>& s) noexcept {
  const auto n = static_cast<std::size_t>(64 - std::countl_zero(s.present));
  for (std::size_t i = 1; i < n; ++i) {
    if (!(s.keys[i - 1] < s.keys[i])) return false;
  }
  return true;
}

// Writes the kind's present entries into a new block.
template <unsigned K, bool Wide, typename Key, typename V>
void write_slots(std::byte* fresh, const Layout& l, std::size_t& text_at, const SlotsOf<Key, V>& s) noexcept {
  static_assert(K == kStringKind || sizeof(V) == kStoredSize[K]);
  std::byte* keys = fresh + l.offset[key_segment(K)];
  std::byte* values = fresh + l.offset[value_segment(K)];
  char* texts = reinterpret_cast<char*>(fresh + l.offset[kTextSegment]);
  for (std::uint64_t bits = s.present; bits != 0; bits &= bits - 1) {
    const auto slot = static_cast<std::size_t>(std::countr_zero(bits));
    const auto key = static_cast<std::uint32_t>(s.keys[slot]);
    if constexpr (Wide) {
      std::memcpy(keys, &key, 4);
      keys += 4;
    } else {
      const auto narrow = static_cast<std::uint16_t>(key);
      std::memcpy(keys, &narrow, 2);
      keys += 2;
    }
    if constexpr (K == kStringKind) {
      const std::string_view t = s.values[slot];
      if (!t.empty()) std::memcpy(texts + text_at, t.data(), t.size());
      text_at += t.size();
      const auto end = static_cast<std::uint32_t>(text_at);
      std::memcpy(values, &end, 4);
      values += 4;
    } else {
      std::memcpy(values, &s.values[slot], kStoredSize[K]);
      values += kStoredSize[K];
    }
  }
}

template <typename F>
void for_each_slots(const WorldObjectProperties::SlotEntries& e, F&& f) {
  f.template operator()<kIntKind>(e.ints);
  f.template operator()<kInt64Kind>(e.int64s);
  f.template operator()<kBoolKind>(e.bools);
  f.template operator()<kFloatKind>(e.floats);
  f.template operator()<kStringKind>(e.strings);
  f.template operator()<kDataIdKind>(e.data_ids);
  f.template operator()<kInstanceIdKind>(e.instance_ids);
}

// ---- Updates ----------------------------------------------------------------------------------

// Applies the known variants. Strings, data ids and instance ids treat the empty / zero value
// as "remove", so a store never holds them through `apply`.
struct Apply {
  WorldObjectProperties& store;

  void operator()(PropertyUpdate::Int&& u) const { store.ints().insert_or_assign(u.key, u.value); }
  void operator()(PropertyUpdate::Int64&& u) const { store.int64s().insert_or_assign(u.key, u.value); }
  void operator()(PropertyUpdate::Bool&& u) const { store.bools().insert_or_assign(u.key, u.value); }
  void operator()(PropertyUpdate::Float&& u) const { store.floats().insert_or_assign(u.key, u.value); }
  void operator()(PropertyUpdate::String&& u) const {
    if (u.value.empty()) {
      store.strings().erase(u.key);
    } else {
      store.strings().insert_or_assign(u.key, u.value);
    }
  }
  void operator()(PropertyUpdate::DataId&& u) const {
    if (u.value == 0) {
      store.data_ids().erase(u.key);
    } else {
      store.data_ids().insert_or_assign(u.key, u.value);
    }
  }
  void operator()(PropertyUpdate::InstanceId&& u) const {
    if (u.value.is_null()) {
      store.instance_ids().erase(u.key);
    } else {
      store.instance_ids().insert_or_assign(u.key, u.value);
    }
  }

  // A raw key is tested again: whoever built the update may have had an older key list.
  void operator()(PropertyUpdate::RawInt&& u) const {
    // A key that is known by now goes through the typed overload, so the removal rule covers raw
    // input too: a `RawDataId` of 0 with a known key erases the entry. A key that is still unknown
    // leaves the store unchanged.
    if (const auto k = from_repr<PropertyInt>(u.key)) (*this)(PropertyUpdate::Int{*k, u.value});
  }
  void operator()(PropertyUpdate::RawInt64&& u) const {
    if (const auto k = from_repr<PropertyInt64>(u.key)) (*this)(PropertyUpdate::Int64{*k, u.value});
  }
  void operator()(PropertyUpdate::RawBool&& u) const {
    if (const auto k = from_repr<PropertyBool>(u.key)) (*this)(PropertyUpdate::Bool{*k, u.value});
  }
  void operator()(PropertyUpdate::RawFloat&& u) const {
    if (const auto k = from_repr<PropertyFloat>(u.key)) (*this)(PropertyUpdate::Float{*k, u.value});
  }
  void operator()(PropertyUpdate::RawString&& u) const {
    if (const auto k = from_repr<PropertyString>(u.key)) (*this)(PropertyUpdate::String{*k, std::move(u.value)});
  }
  void operator()(PropertyUpdate::RawDataId&& u) const {
    if (const auto k = from_repr<PropertyDataId>(u.key)) (*this)(PropertyUpdate::DataId{*k, u.value});
  }
  void operator()(PropertyUpdate::RawInstanceId&& u) const {
    if (const auto k = from_repr<PropertyInstanceId>(u.key)) {
      (*this)(PropertyUpdate::InstanceId{*k, Guid{u.value}});
    }
  }
};

}  // namespace

// ---- The store --------------------------------------------------------------------------------

WorldObjectProperties::WorldObjectProperties(const WorldObjectProperties& other) {
  if (other.block_ != nullptr) {
    const std::size_t used = other.used_bytes();
    block_ = allocate_block(used);
    std::memcpy(block_, other.block_, used);
    // A copy holds what it needs and no more, whatever room the original kept.
    std::launder(reinterpret_cast<PropertyBlockHeader*>(block_))->room = 0;
  }
}

WorldObjectProperties& WorldObjectProperties::operator=(const WorldObjectProperties& other) {
  if (this != &other) {
    WorldObjectProperties copy(other);
    swap(copy);
  }
  return *this;
}

void WorldObjectProperties::release() noexcept {
  if (block_ != nullptr) {
    ::operator delete(block_);
    block_ = nullptr;
  }
}

std::size_t WorldObjectProperties::used_bytes() const noexcept {
  if (block_ == nullptr) return 0;
  return detail::text_offset(*header()) + text_length(block_);
}

template <unsigned Kind>
bool WorldObjectProperties::assign_fixed(std::uint32_t key, const void* value) {
  constexpr std::size_t size = kStoredSize[Kind];
  if (block_ == nullptr) {
    block_ = single_entry_block(Kind, key, value, {});
    return true;
  }
  const auto& h = *header();
  const std::size_t n = detail::count_of(h, Kind);
  const std::byte* keys = block_ + detail::keys_offset(h, Kind);
  const bool wide = h.wide_keys != 0;
  const std::size_t i = wide ? detail::lower_bound_keys<std::uint32_t>(keys, n, key)
                             : (key > 0xFFFF ? n : detail::lower_bound_keys<std::uint16_t>(keys, n, key));
  if (i < n && detail::load_key(keys, i, wide) == key) {
    std::memcpy(block_ + detail::values_offset(h, Kind) + size * i, value, size);
    return false;
  }
  if (key > 0xFFFF && header()->wide_keys == 0) {
    block_ = widen(block_);  // the position found stays right: every narrow key is below `key`
  }
  insert_fixed(Kind, i, key, value);
  return true;
}

// Inserts entry `i` of fixed-size `kind`: a value and a key open up in the block, everything
// after each moves up, and no text end changes (they count from the start of the texts).
void WorldObjectProperties::insert_fixed(unsigned kind, std::size_t i, std::uint32_t key, const void* value) {
  const auto& h = *header();
  if (detail::entry_count(h) >= std::numeric_limits<std::uint16_t>::max()) [[unlikely]] {
    throw_too_large("WorldObjectProperties: too many entries");
  }
  const bool wide = h.wide_keys != 0;
  const std::size_t key_size = wide ? 4 : 2;
  const std::size_t value_size = kStoredSize[kind];
  const std::size_t value_at = detail::values_offset(h, kind) + value_size * i;
  const std::size_t key_at = detail::keys_offset(h, kind) + key_size * i;
  // The two openings in block order: the booleans' values come after every key, other values
  // before them.
  const bool key_first = kind == kBoolKind;
  const std::size_t first_at = key_first ? key_at : value_at;
  const std::size_t first_size = key_first ? key_size : value_size;
  const std::size_t second_at = key_first ? value_at : key_at;
  const std::size_t second_size = key_first ? value_size : key_size;
  const std::size_t used = used_bytes();
  const std::size_t needed = used + key_size + value_size;
  const std::size_t capacity = capacity_of(block_, used);
  PropertyBlockHeader next = h;
  for (unsigned place = detail::kPlace[kind]; place < kPropertyKinds; ++place) ++next.ends[place];
  if (needed <= capacity) {
    std::memmove(block_ + second_at + first_size + second_size, block_ + second_at, used - second_at);
    std::memmove(block_ + first_at + first_size, block_ + first_at, second_at - first_at);
  } else {
    std::uint8_t room = 0;
    std::byte* fresh = allocate_grown(capacity, needed, room);
    std::memcpy(fresh, block_, first_at);
    std::memcpy(fresh + first_at + first_size, block_ + first_at, second_at - first_at);
    std::memcpy(fresh + second_at + first_size + second_size, block_ + second_at, used - second_at);
    ::operator delete(block_);
    block_ = fresh;
    next.room = room;
  }
  ::new (static_cast<void*>(block_)) PropertyBlockHeader(next);
  const std::size_t value_to = value_at + (key_first ? key_size : 0);
  const std::size_t key_to = key_at + (key_first ? 0 : value_size);
  std::memcpy(block_ + value_to, value, value_size);
  store_key(block_ + key_to, key, wide);
}

template bool WorldObjectProperties::assign_fixed<kIntKind>(std::uint32_t, const void*);
template bool WorldObjectProperties::assign_fixed<kInt64Kind>(std::uint32_t, const void*);
template bool WorldObjectProperties::assign_fixed<kBoolKind>(std::uint32_t, const void*);
template bool WorldObjectProperties::assign_fixed<kFloatKind>(std::uint32_t, const void*);
template bool WorldObjectProperties::assign_fixed<kDataIdKind>(std::uint32_t, const void*);
template bool WorldObjectProperties::assign_fixed<kInstanceIdKind>(std::uint32_t, const void*);

bool WorldObjectProperties::assign_text(std::uint32_t key, std::string_view text) {
  if (block_ == nullptr) {
    block_ = single_entry_block(kStringKind, key, nullptr, text);
    return true;
  }
  std::size_t i = lower_bound_in(block_, kStringKind, key);
  const bool held = i < count(kStringKind) && key_at(block_, kStringKind, i) == key;
  if (!held && block_ != nullptr && key > 0xFFFF && header()->wide_keys == 0) {
    block_ = widen(block_);
    i = lower_bound_in(block_, kStringKind, key);
  }
  const Shape from = shape_of(block_);
  Shape to = from;
  to.wide = from.wide || key > 0xFFFF;
  std::array<Splice, kSegments> splices{};
  const std::size_t begin = block_ != nullptr ? text_begin(block_, i) : 0;
  const std::size_t old_length = held ? text_at(i).size() : 0;
  if (held && old_length == text.size()) {
    if (!text.empty()) {
      std::memcpy(block_ + detail::text_offset(*header()) + begin, text.data(), text.size());
    }
    return false;
  }
  // Copied first when the text lives in this store: moving the block would move it.
  std::string own;
  if (block_ != nullptr && !text.empty() && std::less_equal<>{}(reinterpret_cast<const char*>(block_), text.data()) &&
      std::less<>{}(text.data(), reinterpret_cast<const char*>(block_ + used_bytes()))) {
    own.assign(text);
    text = own;
  }
  to.text = from.text - old_length + text.size();
  splices[kTextSegment] = {begin, old_length, text.size()};
  if (!held) {
    const std::size_t key_bytes = to.wide ? 4 : 2;
    ++to.counts[kStringKind];
    splices[value_segment(kStringKind)] = {4 * i, 0, 4};
    splices[key_segment(kStringKind)] = {key_bytes * i, 0, key_bytes};
  }
  block_ = reshape(block_, from, to, splices);
  const auto& h = *header();
  if (!held) {
    store_key(block_ + detail::keys_offset(h, kStringKind) + (to.wide ? 4 : 2) * i, key, to.wide);
  }
  const auto end = static_cast<std::uint32_t>(begin + text.size());
  std::memcpy(block_ + detail::values_offset(h, kStringKind) + 4 * i, &end, 4);
  shift_text_ends(block_, i + 1, static_cast<std::ptrdiff_t>(text.size()) - static_cast<std::ptrdiff_t>(old_length));
  if (!text.empty()) {
    std::memcpy(block_ + detail::text_offset(h) + begin, text.data(), text.size());
  }
  return !held;
}

std::size_t WorldObjectProperties::erase_key(unsigned kind, std::uint32_t key) {
  const std::size_t i = lower_bound_in(block_, kind, key);
  if (i == count(kind) || key_at(block_, kind, i) != key) return 0;
  const Shape from = shape_of(block_);
  Shape to = from;
  --to.counts[kind];
  if (layout_of(to).used == 0) {
    release();
    return 1;
  }
  const std::size_t key_bytes = from.wide ? 4 : 2;
  std::array<Splice, kSegments> splices{};
  splices[value_segment(kind)] = {kStoredSize[kind] * i, kStoredSize[kind], 0};
  splices[key_segment(kind)] = {key_bytes * i, key_bytes, 0};
  std::size_t removed_text = 0;
  if (kind == kStringKind) {
    const std::size_t begin = text_begin(block_, i);
    removed_text = text_at(i).size();
    to.text -= removed_text;
    splices[kTextSegment] = {begin, removed_text, 0};
  }
  block_ = reshape(block_, from, to, splices);
  if (kind == kStringKind) {
    shift_text_ends(block_, i, -static_cast<std::ptrdiff_t>(removed_text));
  }
  return 1;
}

void WorldObjectProperties::clear_kind(unsigned kind) {
  const std::size_t n = count(kind);
  if (n == 0) return;
  const Shape from = shape_of(block_);
  Shape to = from;
  to.counts[kind] = 0;
  if (layout_of(to).used == 0) {
    release();
    return;
  }
  const std::size_t key_bytes = from.wide ? 4 : 2;
  std::array<Splice, kSegments> splices{};
  splices[value_segment(kind)] = {0, kStoredSize[kind] * n, 0};
  splices[key_segment(kind)] = {0, key_bytes * n, 0};
  if (kind == kStringKind) {
    splices[kTextSegment] = {0, from.text, 0};
    to.text = 0;
  }
  block_ = reshape(block_, from, to, splices);
}

void WorldObjectProperties::apply(PropertyUpdate update) {
  // The handlers bind only to rvalues, and `payload` is an lvalue inside the lambda, hence the
  // second move. `std::visit` must compile for each alternative, so a new kind of update needs its
  // handler in `Apply`.
  std::visit([this](auto&& payload) { Apply{*this}(std::move(payload)); }, std::move(update).value());
}

void WorldObjectProperties::merge(WorldObjectProperties other) {
  if (other.block_ == nullptr) return;
  if (block_ == nullptr) {
    swap(other);
    return;
  }
  block_ = overlay_block(block_, BlockSource{other.block_});
}

void WorldObjectProperties::overlay(const Entries& entries) {
  const EntriesSource source{entries};
  block_ = overlay_block(block_, source);
}

WorldObjectProperties WorldObjectProperties::from_slots(const SlotEntries& slots) {
  Shape to;
  std::uint32_t widest = 0;
  for_each_slots(slots, [&]<unsigned K>(const auto& s) {
    assert(slots_ordered(s) && "from_slots: keys not strictly ascending");
    count_slots<K>(s, to, widest);
  });
  to.wide = widest > 0xFFFF;
  check_limits(to);
  WorldObjectProperties store;
  const Layout l = layout_of(to);
  if (l.used == 0) return store;
  std::byte* fresh = allocate_block(l.used);
  write_header(fresh, to);
  std::size_t text_at = 0;
  if (to.wide) [[unlikely]] {
    for_each_slots(slots, [&]<unsigned K>(const auto& s) { write_slots<K, true>(fresh, l, text_at, s); });
  } else {
    for_each_slots(slots, [&]<unsigned K>(const auto& s) { write_slots<K, false>(fresh, l, text_at, s); });
  }
  store.block_ = fresh;
  return store;
}

bool operator==(const WorldObjectProperties& a, const WorldObjectProperties& b) noexcept {
  if (a.block_ == nullptr || b.block_ == nullptr) return a.block_ == b.block_;
  const auto& ha = *a.header();
  const auto& hb = *b.header();
  if (!std::equal(std::begin(ha.ends), std::end(ha.ends), std::begin(hb.ends))) return false;
  if (ha.wide_keys == hb.wide_keys) {
    const std::size_t keys = detail::values_end(ha);
    if (std::memcmp(a.block_ + keys, b.block_ + keys, detail::keys_end(ha) - keys) != 0) return false;
  } else {
    for (unsigned k = 0; k < kPropertyKinds; ++k) {
      const BlockKind ka(a.block_, k);
      const BlockKind kb(b.block_, k);
      for (std::size_t i = 0; i < ka.count(); ++i) {
        if (ka.key(i) != kb.key(i)) return false;
      }
    }
  }
  // Values: everything but the floats compares by its bytes (booleans are 0 or 1, and equal
  // text ends mean equal text lengths); floats compare as doubles (0.0 == -0.0, NaN != NaN).
  const std::size_t ints = detail::values_offset(ha, kIntKind);
  const std::size_t fixed_end = detail::values_end(ha);
  if (std::memcmp(a.block_ + ints, b.block_ + ints, fixed_end - ints) != 0) return false;
  const std::size_t int64s = detail::values_offset(ha, kInt64Kind);
  if (std::memcmp(a.block_ + int64s, b.block_ + int64s, 8 * detail::count_of(ha, kInt64Kind)) != 0) return false;
  const BlockKind fa(a.block_, kFloatKind);
  const BlockKind fb(b.block_, kFloatKind);
  for (std::size_t i = 0; i < fa.count(); ++i) {
    if (detail::load<double>(fa.value(i)) != detail::load<double>(fb.value(i))) return false;
  }
  const std::size_t bools_a = detail::values_offset(ha, kBoolKind);
  const std::size_t bools_b = detail::values_offset(hb, kBoolKind);
  if (std::memcmp(a.block_ + bools_a, b.block_ + bools_b, detail::count_of(ha, kBoolKind)) != 0) return false;
  const std::size_t text = text_length(a.block_);
  return text == text_length(b.block_) &&
         std::memcmp(a.block_ + detail::text_offset(ha), b.block_ + detail::text_offset(hb), text) == 0;
}

}  // namespace sorrelwick::common
