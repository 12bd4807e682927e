// SPDX-License-Identifier: MIT
#include "sorrelwick/world/state/entity_store.hpp"

#include <algorithm>
#include <utility>

#include "sorrelwick/common/properties.hpp"

namespace sorrelwick::world::state {

using common::Guid;
using entity::Entity;

const Entity* EntityStore::get(Guid guid) const { return entities_.find(guid); }

// Marks the object dirty whether or not the caller changes it, since writes through the pointer go
// unseen. Finish those writes before calling dependents_of(): its flush clears the mark, and a
// holder changed afterwards through the same pointer would not be indexed.
Entity* EntityStore::get_mut(Guid guid) {
  Entity* e = entities_.find(guid);
  if (e != nullptr) {
    dirty_.insert(guid);
  }
  return e;
}

Entity& EntityStore::insert(Entity e) {
  const Guid guid = e.guid;
  Entity& stored = entities_.insert_or_assign(guid, std::move(e));
  // Covers replacement too: reindex() compares the new holders with the old links still in
  // indexed_.
  dirty_.insert(guid);
  return stored;
}

std::optional<Entity> EntityStore::erase(Guid guid) {
  std::optional<Entity> out = entities_.extract(guid);
  if (!out) {
    return std::nullopt;
  }
  // The object's own links go now; objects it holds keep theirs until the caller detaches them.
  dirty_.erase(guid);
  if (const auto it = indexed_.find(guid); it != indexed_.end()) {
    unlink(guid, it->second);
    indexed_.erase(it);
  }
  return out;
}

// Brings the index up to date, then returns a sorted copy, so callers may edit entities while
// looping over it and the order does not depend on how unlink() shuffled the list.
std::vector<Guid> EntityStore::dependents_of(Guid holder) const {
  flush();
  const auto it = dependents_.find(holder);
  if (it == dependents_.end()) {
    return {};
  }
  std::vector<Guid> sorted = it->second;
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

EntityStore::Holders EntityStore::holders_of(const Entity& e) {
  return {common::get_instance_prop(e, common::PropertyInstanceId::Container).value_or(Guid::null()),
          common::get_instance_prop(e, common::PropertyInstanceId::Wielder).value_or(Guid::null()),
          e.physics_parent().value_or(Guid::null())};
}

void EntityStore::flush() const {
  if (dirty_.empty()) {
    return;
  }
  for (const Guid guid : dirty_) {
    reindex(guid);
  }
  dirty_.clear();
}

void EntityStore::reindex(Guid guid) const {
  const Entity* stored = get(guid);
  const Holders now = stored != nullptr ? holders_of(*stored) : Holders{};
  const auto it = indexed_.find(guid);
  const Holders before = it != indexed_.end() ? it->second : Holders{};
  if (now == before) {
    return;
  }
  // These two calls change only dependents_, so the iterator into indexed_ stays valid for the
  // erase below.
  unlink(guid, before);
  link(guid, now);
  if (now == Holders{}) {
    if (it != indexed_.end()) {
      indexed_.erase(it);
    }
  } else {
    indexed_[guid] = now;
  }
}

namespace {

// The distinct non-null holders of a link set (a holder named twice is listed once).
template <typename Fn>
void for_each_holder(Guid container, Guid wielder, Guid parent, Fn&& fn) {
  if (!container.is_null()) {
    fn(container);
  }
  // Without these comparisons an object whose container and wielder are the same would be pushed
  // twice into one list.
  if (!wielder.is_null() && wielder != container) {
    fn(wielder);
  }
  if (!parent.is_null() && parent != container && parent != wielder) {
    fn(parent);
  }
}

}  // namespace

void EntityStore::unlink(Guid guid, const Holders& holders) const {
  for_each_holder(holders.container, holders.wielder, holders.parent, [&](Guid holder) {
    const auto it = dependents_.find(holder);
    if (it == dependents_.end()) {
      return;
    }
    auto& list = it->second;
    // Fills the gap with the last entry instead of shifting the rest: removing 5 from {5, 7, 9}
    // leaves {9, 7}.
    if (const auto pos = std::find(list.begin(), list.end(), guid); pos != list.end()) {
      *pos = list.back();
      list.pop_back();
    }
    if (list.empty()) {
      dependents_.erase(it);
    }
  });
}

void EntityStore::link(Guid guid, const Holders& holders) const {
  for_each_holder(holders.container, holders.wielder, holders.parent,
                  [&](Guid holder) { dependents_[holder].push_back(guid); });
}

// Only queues every stored object; the links are compared and rewritten at the next flush().
void EntityStore::reindex_all() {
  for (const auto& [guid, e] : entities_) {
    dirty_.insert(guid);
  }
}

}  // namespace sorrelwick::world::state
