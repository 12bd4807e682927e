// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// `PagedMap`: a map for large values held by the thousand. The entries sit densely in pages of
/// fixed size (entry n is item n % kPageSize of page n / kPageSize, with no gaps: erasing moves
/// the last entry into the hole), found through an index from key to entry number. A hash table
/// holding large values in place keeps up to half its slots empty after growing; here the unused
/// room is at most one page, and the index's empty slots cost four bytes each. The first page
/// starts at one entry and doubles up to the full size, so a map of a handful of entries (an
/// empty world holds only the player) costs a handful of entries.
///
/// The index is an open-addressing table of 32-bit slots, each holding an entry number and eight
/// bits of its key's hash (so that most probes that miss are told apart without reading the
/// entry); the key itself is read from the entry. It does not repeat the keys: a slot costs four
/// bytes where a hash map from key to entry number costs the key, the number and a control byte.
/// It stays between 3/8 and 3/4 full (linear probing without tombstones: erasing shifts the rest
/// of the slot's cluster back). `Hash` is the hash function the caller prefers, so this header
/// needs no particular hash library; its result is mixed once more, so an identity hash works
/// too. At most 2^24 - 2 entries.
///
/// Iteration visits the entries in storage order, which changes as entries come and go but is the
/// same for the same sequence of operations. Pointers, references and iterators stay valid until
/// the next insertion or erasure.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace sorrelwick::common {

template <typename K, typename V, typename Hash>
class PagedMap {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;

  template <bool Const>
  class basic_iterator {
   public:
    using value_type = PagedMap::value_type;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<Const, const value_type&, value_type&>;
    using pointer = std::conditional_t<Const, const value_type*, value_type*>;
    using iterator_category = std::forward_iterator_tag;
    using map_pointer = std::conditional_t<Const, const PagedMap*, PagedMap*>;

    basic_iterator() = default;
    basic_iterator(map_pointer map, std::uint32_t entry) : map_(map), entry_(entry) {}
    // A mutable iterator converts to a const one.
    template <bool OtherConst>
      requires(Const && !OtherConst)
    basic_iterator(const basic_iterator<OtherConst>& other)  // NOLINT: implicit, as for containers
        : map_(other.map_), entry_(other.entry_) {}

    reference operator*() const { return map_->at(entry_); }
    pointer operator->() const { return &map_->at(entry_); }
    basic_iterator& operator++() {
      ++entry_;
      return *this;
    }
    basic_iterator operator++(int) {
      basic_iterator before = *this;
      ++entry_;
      return before;
    }
    friend bool operator==(const basic_iterator& a, const basic_iterator& b) { return a.entry_ == b.entry_; }

   private:
    template <bool>
    friend class basic_iterator;
    map_pointer map_ = nullptr;
    std::uint32_t entry_ = 0;
  };
  using iterator = basic_iterator<false>;
  using const_iterator = basic_iterator<true>;


  PagedMap() = default;
  PagedMap(const PagedMap&) = default;
  PagedMap& operator=(const PagedMap&) = default;
  /// A moved-from map is empty.
  PagedMap(PagedMap&& other) noexcept
      : pages_(std::move(other.pages_)),
        slots_(std::move(other.slots_)),
        size_(std::exchange(other.size_, 0)),
        shift_(std::exchange(other.shift_, 64U)),
        hash_(std::move(other.hash_)) {
    other.pages_.clear();
    other.slots_.clear();
  }
  PagedMap& operator=(PagedMap&& other) noexcept {
    if (this != &other) {
      pages_ = std::move(other.pages_);
      slots_ = std::move(other.slots_);
      size_ = std::exchange(other.size_, 0);
      shift_ = std::exchange(other.shift_, 64U);
      hash_ = std::move(other.hash_);
      other.pages_.clear();
      other.slots_.clear();
    }
    return *this;
  }
  ~PagedMap() = default;

  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
  [[nodiscard]] bool contains(const K& key) const { return find_entry(key) != kNone; }

  [[nodiscard]] iterator begin() { return {this, 0}; }
  [[nodiscard]] iterator end() { return {this, static_cast<std::uint32_t>(size())}; }
  [[nodiscard]] const_iterator begin() const { return {this, 0}; }
  [[nodiscard]] const_iterator end() const { return {this, static_cast<std::uint32_t>(size())}; }

  /// The value stored under `key`, or null.
  [[nodiscard]] const V* find(const K& key) const {
    const std::uint32_t entry = find_entry(key);
    return entry != kNone ? &at(entry).second : nullptr;
  }
  [[nodiscard]] V* find(const K& key) {
    const std::uint32_t entry = find_entry(key);
    return entry != kNone ? &at(entry).second : nullptr;
  }

  /// The value under `key`, constructed from `args` when the key is new; true when it was.
  /// The index is searched once (twice when it grows). When constructing the value throws,
  /// nothing is stored.
  template <typename... Args>
  std::pair<V*, bool> try_emplace(const K& key, Args&&... args) {
    const std::uint64_t h = mix(key);
    std::size_t at_slot = 0;
    if (!slots_.empty()) {
      at_slot = probe(key, h);
      if (slots_[at_slot] != kEmpty) {
        return {&at(entry_of(slots_[at_slot])).second, false};
      }
    }
    if (size_ >= kMaxEntries) {
      throw std::length_error("PagedMap: too many entries");
    }
    if (4 * (size_ + 1) > 3 * slots_.size()) {
      rehash(slots_.empty() ? kMinSlots : 2 * slots_.size());
      at_slot = probe(key, h);
    }
    const auto entry = static_cast<std::uint32_t>(size_);
    const std::size_t page = entry >> kPageShift;
    if (page == pages_.size()) {
      pages_.emplace_back();
    }
    auto& items = pages_[page];
    // The first page grows from kFirstPageSize entries by doubling, so that a small map does
    // not pay for a whole page; every later page is given its full size before its first item.
    // (A copied map's pages are only as large as their contents; the first insertion brings
    // the last one up to size.)
    if (items.size() == items.capacity()) {
      items.reserve(page == 0 ? std::min<std::size_t>(kPageSize, std::max<std::size_t>(kFirstPageSize, 2 * items.size()))
                              : kPageSize);
    }
    // The slot is written only once the value stands: a value that fails to build leaves no trace.
    items.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                       std::forward_as_tuple(std::forward<Args>(args)...));
    slots_[at_slot] = make_slot(h, entry);
    ++size_;
    return {&items.back().second, true};
  }

  /// The value under `key`; when the key is new, the value `make()` returns is stored first, so
  /// a value that is costly to build is built only when it is needed. True when it was.
  template <typename Factory>
  std::pair<V*, bool> find_or_emplace_with(const K& key, Factory&& make) {
    return try_emplace(key, Deferred<Factory>{make});
  }

  /// Stores `value` under `key`, replacing any value stored there. (`try_emplace` takes `value`
  /// only when it stores it.)
  V& insert_or_assign(const K& key, V value) {
    const auto [stored, inserted] = try_emplace(key, std::move(value));
    if (!inserted) {
      *stored = std::move(value);  // NOLINT(bugprone-use-after-move): not taken when not inserted
    }
    return *stored;
  }

  /// Removes and returns the value under `key`.
  std::optional<V> extract(const K& key) {
    if (slots_.empty()) {
      return std::nullopt;
    }
    const std::size_t at_slot = probe(key, mix(key));
    if (slots_[at_slot] == kEmpty) {
      return std::nullopt;
    }
    const std::uint32_t entry = entry_of(slots_[at_slot]);
    erase_slot(at_slot);
    const auto last = static_cast<std::uint32_t>(size_ - 1);
    // The last entry fills the hole; its slot is found while its key is still in place.
    const std::size_t last_slot = entry != last ? probe(at(last).first, mix(at(last).first)) : 0;
    std::optional<V> out(std::move(at(entry).second));
    if (entry != last) {
      at(entry) = std::move(at(last));
      slots_[last_slot] = (slots_[last_slot] & ~kEntryMask) | (entry + 1);
    }
    pages_[last >> kPageShift].pop_back();
    --size_;
    // One empty page is kept in reserve, so entries coming and going at a page boundary do not
    // allocate and free a page each time; any beyond it is released.
    while (pages_.size() >= 2 && pages_.back().empty() && pages_[pages_.size() - 2].empty()) {
      pages_.pop_back();
    }
    return out;
  }

 private:
  static constexpr std::uint32_t kPageShift = 6;
  static constexpr std::uint32_t kPageSize = 1U << kPageShift;
  static constexpr std::size_t kFirstPageSize = 1;

  // A slot: 0 when empty, else eight bits of the key's hash above entry + 1.
  static constexpr std::uint32_t kEmpty = 0;
  static constexpr unsigned kEntryBits = 24;
  static constexpr std::uint32_t kEntryMask = (1U << kEntryBits) - 1;
  static constexpr std::size_t kMaxEntries = kEntryMask - 1;
  static constexpr std::size_t kMinSlots = 8;
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};

  [[nodiscard]] const value_type& at(std::uint32_t entry) const {
    return pages_[entry >> kPageShift][entry & (kPageSize - 1)];
  }
  [[nodiscard]] value_type& at(std::uint32_t entry) { return pages_[entry >> kPageShift][entry & (kPageSize - 1)]; }

  /// The caller's hash, mixed (Fibonacci hashing) so that the top bits, which pick the home slot
  /// and the eight hash bits a slot keeps, depend on every bit of it.
  [[nodiscard]] std::uint64_t mix(const K& key) const {
    return static_cast<std::uint64_t>(hash_(key)) * 0x9E3779B97F4A7C15ULL;
  }
  [[nodiscard]] std::size_t home_of(std::uint64_t h) const noexcept { return static_cast<std::size_t>(h >> shift_); }
  /// The eight bits below those that pick the home slot.
  [[nodiscard]] std::uint32_t tag_of(std::uint64_t h) const noexcept {
    return static_cast<std::uint32_t>(h >> (shift_ - 8)) & 0xFFU;
  }
  [[nodiscard]] std::uint32_t make_slot(std::uint64_t h, std::uint32_t entry) const noexcept {
    return (tag_of(h) << kEntryBits) | (entry + 1);
  }
  [[nodiscard]] static std::uint32_t entry_of(std::uint32_t slot) noexcept { return (slot & kEntryMask) - 1; }

  /// The slot holding `key`, or else the empty slot where its probe ends. Needs a table.
  [[nodiscard]] std::size_t probe(const K& key, std::uint64_t h) const {
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t tag = tag_of(h) << kEntryBits;
    for (std::size_t i = home_of(h);; i = (i + 1) & mask) {
      const std::uint32_t slot = slots_[i];
      if (slot == kEmpty || ((slot & ~kEntryMask) == tag && at(entry_of(slot)).first == key)) {
        return i;
      }
    }
  }

  /// The entry number of `key`, or kNone.
  [[nodiscard]] std::uint32_t find_entry(const K& key) const {
    if (slots_.empty()) {
      return kNone;
    }
    const std::uint32_t slot = slots_[probe(key, mix(key))];
    return slot != kEmpty ? entry_of(slot) : kNone;
  }

  /// Empties slot `hole`, moving back each later slot of its cluster whose home does not lie
  /// cyclically in (hole, that slot], so that no probe stops short of its key.
  void erase_slot(std::size_t hole) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = (hole + 1) & mask; slots_[i] != kEmpty; i = (i + 1) & mask) {
      const std::size_t home = home_of(mix(at(entry_of(slots_[i])).first));
      const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
      if (!stays) {
        slots_[hole] = slots_[i];
        hole = i;
      }
    }
    slots_[hole] = kEmpty;
  }

  /// A table of `count` slots (a power of two) holding every entry.
  void rehash(std::size_t count) {
    std::vector<std::uint32_t> fresh(count, kEmpty);
    slots_.swap(fresh);
    unsigned bits = 0;
    while ((std::size_t{1} << bits) < count) {
      ++bits;
    }
    shift_ = 64 - bits;
    const std::size_t mask = count - 1;
    for (std::uint32_t entry = 0; entry < size_; ++entry) {
      const std::uint64_t h = mix(at(entry).first);
      std::size_t i = home_of(h);
      while (slots_[i] != kEmpty) {
        i = (i + 1) & mask;
      }
      slots_[i] = make_slot(h, entry);
    }
  }

  /// Calls the factory only when a stored value is constructed from it, so `try_emplace` runs
  /// the factory only for a new key.
  template <typename Factory>
  struct Deferred {
    Factory& make;
    operator V() const { return make(); }  // NOLINT(google-explicit-constructor): the point of it
  };

  std::vector<std::vector<value_type>> pages_;
  // No table until the first insertion: an empty map allocates nothing.
  std::vector<std::uint32_t> slots_;
  std::size_t size_ = 0;
  unsigned shift_ = 64;
  [[no_unique_address]] Hash hash_;
};

}  // namespace sorrelwick::common
