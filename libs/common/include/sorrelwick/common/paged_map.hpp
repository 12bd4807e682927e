// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// `PagedMap`: a map for large values held by the thousand. The entries sit densely in pages of
/// fixed size (entry n is item n % kPageSize of page n / kPageSize, with no gaps: erasing moves
/// the last entry into the hole), found through an index from key to entry number. A hash table
/// holding large values in place keeps up to half its slots empty after growing; here the unused
/// room is at most one page, and the index's empty slots cost a few bytes each. The first page
/// starts at four entries and doubles up to the full size, so a map of a handful of entries (an
/// empty world holds only the player) costs a handful of entries.
///
/// `Index` is the hash map from key to entry number (`std::uint32_t`) the caller prefers, so this
/// header needs no particular hash library. Iteration visits the entries in storage order, which
/// changes as entries come and go but is the same for the same sequence of operations. Pointers,
/// references and iterators stay valid until the next insertion or erasure.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace sorrelwick::common {

template <typename K, typename V, typename Index>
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

  [[nodiscard]] std::size_t size() const noexcept { return index_.size(); }
  [[nodiscard]] bool empty() const noexcept { return index_.empty(); }
  [[nodiscard]] bool contains(const K& key) const { return index_.contains(key); }

  [[nodiscard]] iterator begin() { return {this, 0}; }
  [[nodiscard]] iterator end() { return {this, static_cast<std::uint32_t>(size())}; }
  [[nodiscard]] const_iterator begin() const { return {this, 0}; }
  [[nodiscard]] const_iterator end() const { return {this, static_cast<std::uint32_t>(size())}; }

  /// The value stored under `key`, or null.
  [[nodiscard]] const V* find(const K& key) const {
    const auto it = index_.find(key);
    return it != index_.end() ? &at(it->second).second : nullptr;
  }
  [[nodiscard]] V* find(const K& key) {
    const auto it = index_.find(key);
    return it != index_.end() ? &at(it->second).second : nullptr;
  }

  /// The value under `key`, constructed from `args` when the key is new; true when it was.
  /// Either way the index is looked up once. When constructing the value throws, nothing is
  /// stored.
  template <typename... Args>
  std::pair<V*, bool> try_emplace(const K& key, Args&&... args) {
    const auto entry = static_cast<std::uint32_t>(index_.size());
    const auto [slot, inserted] = index_.try_emplace(key, entry);
    if (!inserted) {
      return {&at(slot->second).second, false};
    }
    try {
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
      items.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                         std::forward_as_tuple(std::forward<Args>(args)...));
      return {&items.back().second, true};
    } catch (...) {
      index_.erase(key);  // withdraw the claim
      throw;
    }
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
    const auto it = index_.find(key);
    if (it == index_.end()) {
      return std::nullopt;
    }
    const std::uint32_t entry = it->second;
    index_.erase(it);
    std::optional<V> out(std::move(at(entry).second));
    const auto last = static_cast<std::uint32_t>(index_.size());
    if (entry != last) {
      at(entry) = std::move(at(last));
      index_[at(entry).first] = entry;
    }
    pages_[last >> kPageShift].pop_back();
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
  static constexpr std::size_t kFirstPageSize = 4;

  [[nodiscard]] const value_type& at(std::uint32_t entry) const {
    return pages_[entry >> kPageShift][entry & (kPageSize - 1)];
  }
  [[nodiscard]] value_type& at(std::uint32_t entry) { return pages_[entry >> kPageShift][entry & (kPageSize - 1)]; }

  /// Calls the factory only when a stored value is constructed from it, so `try_emplace` runs
  /// the factory only for a new key.
  template <typename Factory>
  struct Deferred {
    Factory& make;
    operator V() const { return make(); }  // NOLINT(google-explicit-constructor): the point of it
  };

  std::vector<std::vector<value_type>> pages_;
  Index index_;
};

}  // namespace sorrelwick::common
