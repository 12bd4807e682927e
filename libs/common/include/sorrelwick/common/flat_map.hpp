// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The sorted-vector map behind the player's keyed tables and the protocol's keyed lists. It offers
/// only the `std::map` operations those need and iterates in ascending key order; any insertion or
/// erasure invalidates iterators and pointers into it. (An object's property store keeps its seven
/// maps in one block of its own: properties.hpp.)

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "sorrelwick/common/compact_vector.hpp"

namespace sorrelwick::common {

/// A small ordered map kept as one sorted vector of (key, value) pairs.
///
/// Chosen over `std::map` for small tables: one allocation per map instead of one per entry, a
/// third of the memory, and lookups that stay in one or two cache lines. Iteration is in
/// ascending key order, as with `std::map`.
/// Inserting and erasing move the entries after the position, which is cheap at the sizes these
/// maps have (tens of entries); iterators and pointers are invalidated by any insertion or erasure.
template <typename K, typename V>
class FlatMap {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;
  using const_iterator = typename CompactVector<value_type>::const_iterator;
  using iterator = typename CompactVector<value_type>::iterator;

  FlatMap() = default;
  /// Inserts the pairs in order; a later pair with the same key replaces an earlier one.
  FlatMap(std::initializer_list<value_type> pairs) {
    entries_.reserve(pairs.size());
    for (const auto& [key, value] : pairs) {
      insert_or_assign(key, value);
    }
  }

  [[nodiscard]] const_iterator begin() const noexcept { return entries_.begin(); }
  [[nodiscard]] const_iterator end() const noexcept { return entries_.end(); }
  [[nodiscard]] iterator begin() noexcept { return entries_.begin(); }
  [[nodiscard]] iterator end() noexcept { return entries_.end(); }
  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
  [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
  [[nodiscard]] std::size_t capacity() const noexcept { return entries_.capacity(); }
  void clear() noexcept { entries_.clear(); }
  void reserve(std::size_t n) { entries_.reserve(n); }

  [[nodiscard]] const_iterator find(const K& key) const noexcept {
    const auto it = lower_bound(key);
    return it != entries_.end() && it->first == key ? it : entries_.end();
  }
  [[nodiscard]] iterator find(const K& key) noexcept {
    const auto it = lower_bound(key);
    return it != entries_.end() && it->first == key ? it : entries_.end();
  }
  [[nodiscard]] bool contains(const K& key) const noexcept { return find(key) != end(); }
  /// The value under `key`, or null.
  [[nodiscard]] const V* get(const K& key) const noexcept {
    const auto it = find(key);
    return it == end() ? nullptr : &it->second;
  }

  /// Stores `value` under `key`, replacing any previous value. True when the key was new.
  template <typename M>
  bool insert_or_assign(const K& key, M&& value) {
    const auto it = lower_bound(key);
    if (it != entries_.end() && it->first == key) {
      it->second = std::forward<M>(value);
      return false;
    }
    entries_.emplace(it, key, std::forward<M>(value));
    return true;
  }

  /// Removes `key`; returns the number of entries removed (0 or 1).
  std::size_t erase(const K& key) {
    const auto it = find(key);
    if (it == entries_.end()) {
      return 0;
    }
    entries_.erase(it);
    return 1;
  }

  /// Copies (or, from an rvalue, moves) every entry of `other` into this map, replacing values
  /// under keys both hold. One linear pass over both.
  template <typename Other>
    requires std::is_same_v<std::remove_cvref_t<Other>, FlatMap>
  void merge_from(Other&& other) {
    if (other.empty()) {
      return;
    }
    if (entries_.empty()) {
      entries_ = std::forward<Other>(other).entries_;
      return;
    }
    CompactVector<value_type> merged;
    merged.reserve(entries_.size() + other.size());
    auto mine = entries_.begin();
    auto theirs = other.entries_.begin();
    while (mine != entries_.end() || theirs != other.entries_.end()) {
      if (theirs == other.entries_.end() || (mine != entries_.end() && mine->first < theirs->first)) {
        merged.push_back(std::move(*mine++));
      } else {
        if (mine != entries_.end() && !(theirs->first < mine->first)) {
          ++mine;  // same key: the other map's value wins
        }
        if constexpr (std::is_rvalue_reference_v<Other&&>) {
          merged.push_back(std::move(*theirs++));
        } else {
          merged.push_back(*theirs++);
        }
      }
    }
    entries_ = std::move(merged);
  }

  friend bool operator==(const FlatMap&, const FlatMap&) = default;

 private:
  [[nodiscard]] const_iterator lower_bound(const K& key) const noexcept {
    return std::lower_bound(entries_.begin(), entries_.end(), key,
                            [](const value_type& entry, const K& k) { return entry.first < k; });
  }
  [[nodiscard]] iterator lower_bound(const K& key) noexcept {
    return std::lower_bound(entries_.begin(), entries_.end(), key,
                            [](const value_type& entry, const K& k) { return entry.first < k; });
  }

  // One pointer while empty: an object holds seven of these maps, and there are thousands.
  CompactVector<value_type> entries_;
};

}  // namespace sorrelwick::common
