#pragma once

// The world's map of every object the client knows, keyed by guid, with an index of who holds
// whom. The holder index (container, wielder, physics parent) lets the removal of a container and
// the walks over a container's contents visit only the objects involved instead of scanning every
// object per step.
//
// The index follows the objects lazily: `get_mut` marks the object, and the next holder query
// re-reads the marked objects' holder links. Any change to `Container`, `Wielder` or
// `physics_parent` therefore must go through `get_mut` (or `insert`), which every world operation
// does. Pointers and iterators handed out are valid until the next `insert` or `erase`.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/world/entity/entity.hpp"

namespace sorrelwick::world::state {

class EntityStore {
 public:
  /// A stored object and its key, as iteration yields them.
  using value_type = std::pair<common::Guid, entity::Entity>;

  /// Read-only forward iteration over the stored objects.
  class const_iterator {
   public:
    using value_type = EntityStore::value_type;
    using difference_type = std::ptrdiff_t;
    using reference = const value_type&;
    using pointer = const value_type*;
    using iterator_category = std::forward_iterator_tag;

    const_iterator() = default;
    reference operator*() const { return store_->at_slot(slot_); }
    pointer operator->() const { return &store_->at_slot(slot_); }
    const_iterator& operator++() {
      ++slot_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++slot_;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.slot_ == b.slot_; }

   private:
    friend class EntityStore;
    const_iterator(const EntityStore* store, std::uint32_t slot) : store_(store), slot_(slot) {}
    const EntityStore* store_ = nullptr;
    std::uint32_t slot_ = 0;
  };

  [[nodiscard]] const entity::Entity* get(common::Guid guid) const;
  /// Write access to a stored object; its holder links are re-indexed before the next holder query.
  [[nodiscard]] entity::Entity* get_mut(common::Guid guid);
  [[nodiscard]] bool contains(common::Guid guid) const { return slots_.contains(guid); }
  [[nodiscard]] std::size_t size() const noexcept { return slots_.size(); }
  [[nodiscard]] bool empty() const noexcept { return slots_.empty(); }

  /// Read-only iteration in no particular order (the order of storage: it changes as objects
  /// come and go, and is the same for the same sequence of operations).
  [[nodiscard]] const_iterator begin() const { return {this, 0}; }
  [[nodiscard]] const_iterator end() const { return {this, static_cast<std::uint32_t>(slots_.size())}; }

  /// Stores `e` under its guid, dropping any object stored there before.
  entity::Entity& insert(entity::Entity e);
  /// Removes and returns the object stored under `guid`.
  std::optional<entity::Entity> erase(common::Guid guid);

  /// The stored objects whose `Container`, `Wielder` or physics parent is `holder` (each listed
  /// once, in no particular order). Callers check which of the three links applies.
  [[nodiscard]] std::vector<common::Guid> dependents_of(common::Guid holder) const;

 private:
  struct Holders {
    common::Guid container;
    common::Guid wielder;
    common::Guid parent;
    friend bool operator==(const Holders&, const Holders&) = default;
  };

  [[nodiscard]] static Holders holders_of(const entity::Entity& e);
  void flush() const;
  void reindex(common::Guid guid) const;
  void unlink(common::Guid guid, const Holders& holders) const;
  void link(common::Guid guid, const Holders& holders) const;

  // The objects sit densely in fixed-size pages (slot n is entry n % kPageSize of page
  // n / kPageSize; no gaps: erasing moves the last object into the hole), found through a map
  // from guid to slot. Pages never grow past kPageSize, so at most one page's worth of room is
  // ever unused, where a table holding the objects in place keeps up to half its slots empty.
  static constexpr std::uint32_t kPageShift = 6;
  static constexpr std::uint32_t kPageSize = 1U << kPageShift;
  [[nodiscard]] const value_type& at_slot(std::uint32_t slot) const {
    return pages_[slot >> kPageShift][slot & (kPageSize - 1)];
  }
  [[nodiscard]] value_type& at_slot(std::uint32_t slot) { return pages_[slot >> kPageShift][slot & (kPageSize - 1)]; }

  std::vector<std::vector<value_type>> pages_;
  absl::flat_hash_map<common::Guid, std::uint32_t> slots_;
  // What the index currently records for each held object, the reverse lists and the objects
  // whose links may have changed since. Mutable: queries bring the index up to date.
  mutable absl::flat_hash_map<common::Guid, Holders> indexed_;
  mutable absl::flat_hash_map<common::Guid, std::vector<common::Guid>> dependents_;
  mutable absl::flat_hash_set<common::Guid> dirty_;
};

}  // namespace sorrelwick::world::state
