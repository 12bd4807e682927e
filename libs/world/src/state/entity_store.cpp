#include "sorrelwick/world/state/entity_store.hpp"

#include <algorithm>
#include <utility>

#include "sorrelwick/common/properties.hpp"

namespace sorrelwick::world::state {

using common::Guid;
using entity::Entity;

const Entity* EntityStore::get(Guid guid) const {
  const auto it = slots_.find(guid);
  return it != slots_.end() ? &at_slot(it->second).second : nullptr;
}

Entity* EntityStore::get_mut(Guid guid) {
  const auto it = slots_.find(guid);
  if (it == slots_.end()) {
    return nullptr;
  }
  dirty_.insert(guid);
  return &at_slot(it->second).second;
}

Entity& EntityStore::insert(Entity e) {
  const Guid guid = e.guid;
  dirty_.insert(guid);
  if (const auto it = slots_.find(guid); it != slots_.end()) {
    Entity& stored = at_slot(it->second).second;
    stored = std::move(e);
    return stored;
  }
  const auto slot = static_cast<std::uint32_t>(slots_.size());
  const std::size_t page = slot >> kPageShift;
  if (page == pages_.size()) {
    pages_.emplace_back();
  }
  auto& entries = pages_[page];
  // A page starts at full size, so filling it never moves the objects already in it. (A copied
  // store's pages are only as large as their contents; the first insert brings the last one up.)
  if (entries.capacity() < kPageSize) {
    entries.reserve(kPageSize);
  }
  entries.emplace_back(guid, std::move(e));
  slots_.emplace(guid, slot);
  return entries.back().second;
}

std::optional<Entity> EntityStore::erase(Guid guid) {
  const auto it = slots_.find(guid);
  if (it == slots_.end()) {
    return std::nullopt;
  }
  const std::uint32_t slot = it->second;
  slots_.erase(it);
  std::optional<Entity> out(std::move(at_slot(slot).second));
  // The last object fills the hole.
  const auto last = static_cast<std::uint32_t>(slots_.size());
  if (slot != last) {
    value_type& moved = at_slot(last);
    at_slot(slot) = std::move(moved);
    slots_[at_slot(slot).first] = slot;
  }
  pages_[last >> kPageShift].pop_back();
  // Keep one empty page in reserve, so that objects coming and going at a page boundary do not
  // allocate and free a page each time; release any beyond it.
  while (pages_.size() >= 2 && pages_.back().empty() && pages_[pages_.size() - 2].empty()) {
    pages_.pop_back();
  }

  // The object's own links go now; objects it holds keep theirs until the caller detaches them.
  dirty_.erase(guid);
  if (const auto indexed = indexed_.find(guid); indexed != indexed_.end()) {
    unlink(guid, indexed->second);
    indexed_.erase(indexed);
  }
  return out;
}

std::vector<Guid> EntityStore::dependents_of(Guid holder) const {
  flush();
  const auto it = dependents_.find(holder);
  if (it == dependents_.end()) {
    return {};
  }
  return it->second;
}

EntityStore::Holders EntityStore::holders_of(const Entity& e) {
  return {common::get_instance_prop(e, common::PropertyInstanceId::Container).value_or(Guid::null()),
          common::get_instance_prop(e, common::PropertyInstanceId::Wielder).value_or(Guid::null()),
          e.physics_parent.value_or(Guid::null())};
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

}  // namespace sorrelwick::world::state
