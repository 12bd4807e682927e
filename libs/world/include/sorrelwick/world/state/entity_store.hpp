// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The world's map of every object the client knows, keyed by guid, with an index of who holds
/// whom. The holder index (container, wielder, physics parent) lets the removal of a container and
/// the walks over a container's contents visit only the objects involved instead of scanning every
/// object per step.
///
/// The index follows the objects lazily: `get_mut` marks the object, and the next holder query
/// re-reads the marked objects' holder links. The frequent writes that never touch those links
/// (moves, vectors, motion, health) use `get_mut_motion`, which leaves the index alone. Only the
/// world's own operations write to its store (`WorldState` hands out the store read-only), and
/// they pick between the two; `WorldState::modify_entity` is the general one. Pointers and
/// iterators handed out are valid until the next `insert` or `erase`.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/hash/hash.h>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/paged_map.hpp"
#include "sorrelwick/world/entity/entity.hpp"

namespace sorrelwick::world::state {

class EntityStore {
 public:
  using Objects = common::PagedMap<common::Guid, entity::Entity, absl::Hash<common::Guid>>;
  /// A stored object and its key, as iteration yields them.
  using value_type = Objects::value_type;
  using const_iterator = Objects::const_iterator;

  [[nodiscard]] const entity::Entity* get(common::Guid guid) const;
  /// Write access to a stored object; its holder links are re-indexed before the next holder query.
  [[nodiscard]] entity::Entity* get_mut(common::Guid guid);
  /// Write access for changes that leave the holder links alone: the position, the object
  /// sequences, velocity, acceleration and omega, the motion snapshot and the health fraction.
  /// The holder index is not told; never change `Container`, `Wielder` or the physics parent
  /// (nor the properties at all) through it.
  [[nodiscard]] entity::Entity* get_mut_motion(common::Guid guid) { return entities_.find(guid); }
  [[nodiscard]] bool contains(common::Guid guid) const { return entities_.contains(guid); }
  [[nodiscard]] std::size_t size() const noexcept { return entities_.size(); }
  [[nodiscard]] bool empty() const noexcept { return entities_.empty(); }

  /// Read-only iteration in no particular order (the order of storage: it changes as objects
  /// come and go, and is the same for the same sequence of operations).
  [[nodiscard]] const_iterator begin() const { return entities_.begin(); }
  [[nodiscard]] const_iterator end() const { return entities_.end(); }

  /// Stores `e` under its guid, dropping any object stored there before.
  entity::Entity& insert(entity::Entity e);
  /// Removes and returns the object stored under `guid`.
  std::optional<entity::Entity> erase(common::Guid guid);
  /// Re-reads every stored object's holder links before the next holder query (after changes
  /// the index was not told of).
  void reindex_all();

  /// The stored objects whose `Container`, `Wielder` or physics parent is `holder`, each listed
  /// once, ascending (the index behind it is filled in hash order; walks over the result must not
  /// depend on that). Callers check which of the three links applies.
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

  // Densely in pages rather than in place in a hash table: most of the world's memory.
  Objects entities_;
  // What the index currently records for each held object, the reverse lists and the objects
  // whose links may have changed since. Mutable: queries bring the index up to date.
  mutable absl::flat_hash_map<common::Guid, Holders> indexed_;
  mutable absl::flat_hash_map<common::Guid, std::vector<common::Guid>> dependents_;
  mutable absl::flat_hash_set<common::Guid> dirty_;
};

}  // namespace sorrelwick::world::state
