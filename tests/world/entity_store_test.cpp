// SPDX-License-Identifier: MIT
#include "sorrelwick/world/state/entity_store.hpp"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "sorrelwick/common/properties.hpp"

namespace sorrelwick::world::state {
namespace {

using common::Guid;
using common::PropertyInstanceId;
using common::PropertyUpdate;

// What the holder index must answer, computed the slow way.
std::vector<Guid> scan_dependents(const EntityStore& store, Guid holder) {
  // Reads the three links of every entity and uses no index, so it can serve as the reference. The
  // conditions are joined by "or", so an object that names the holder through several links is
  // still listed once.
  std::vector<Guid> out;
  for (const auto& [guid, e] : store) {
    if (common::get_instance_prop(e, PropertyInstanceId::Container) == holder ||
        common::get_instance_prop(e, PropertyInstanceId::Wielder) == holder || e.physics_parent() == holder) {
      out.push_back(guid);
    }
  }
  // Both sides are sorted before comparing, so the test asks for the same set of guids and not for
  // an order.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<Guid> sorted(std::vector<Guid> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(EntityStore, HolderIndexAgreesWithAFullScanUnderRandomChanges) {
  // Twelve objects that keep re-pointing their container, wielder and parent at each other (self
  // links, cycles and shared holders included), with inserts, replacements and removals mixed in.
  EntityStore store;
  // A fixed seed, so a failing step number can be reproduced.
  std::mt19937 rng(1234);
  std::uniform_int_distribution<std::uint32_t> pick(0, 12);  // 0 means "none"
  std::uniform_int_distribution<int> action(0, 9);
  const auto guid_of = [](std::uint32_t n) { return n == 0 ? Guid::null() : Guid{0x100U + n}; };

  for (int step = 0; step < 4000; ++step) {
    // Maps 0 to 12 onto 1 to 12, so the target is never null; 0 and 12 both give object 1.
    const Guid target = guid_of(pick(rng) % 12 + 1);
    const Guid holder = guid_of(pick(rng));
    switch (action(rng)) {
      case 0:
        // When the guid is already stored, the replacement comes without links, so the index must
        // forget the holders the old entity named.
        store.insert(entity::Entity::new_(target, "thing", {}));
        break;
      case 1:
        store.erase(target);
        break;
      case 2:
      case 3:
      case 4:
        // Null when the target has been erased or was not inserted yet; the step then does
        // nothing.
        if (auto* e = store.get_mut(target)) {
          // The link changes through the entity and not through a method of the store, so the
          // index has to notice edits made behind a get_mut pointer.
          e->properties.apply(PropertyUpdate::InstanceId{PropertyInstanceId::Container, holder});
        }
        break;
      case 5:
      case 6:
        if (auto* e = store.get_mut(target)) {
          e->properties.apply(PropertyUpdate::InstanceId{PropertyInstanceId::Wielder, holder});
        }
        break;
      case 7:
        if (auto* e = store.get_mut(target)) {
          e->set_physics_parent(holder.is_null() ? std::nullopt : std::optional<Guid>(holder));
        }
        break;
      default: {
        // A replacement that arrives with its links already set.
        auto e = entity::Entity::new_(target, "again", {});
        e.properties.apply(PropertyUpdate::InstanceId{PropertyInstanceId::Container, holder});
        store.insert(std::move(e));
        break;
      }
    }
    // Several changes pile up between checks, so the index must also be right after a run of edits
    // with no query in between.
    if (step % 7 == 0) {
      for (std::uint32_t n = 1; n <= 12; ++n) {
        ASSERT_EQ(sorted(store.dependents_of(guid_of(n))), scan_dependents(store, guid_of(n))) << "step " << step;
      }
    }
  }
}

TEST(EntityStore, AnObjectHeldTwiceByTheSameHolderIsListedOnce) {
  EntityStore store;
  auto e = entity::Entity::new_(Guid{2}, "sword", {});
  e.properties.apply(PropertyUpdate::InstanceId{PropertyInstanceId::Container, Guid{1}});
  e.properties.apply(PropertyUpdate::InstanceId{PropertyInstanceId::Wielder, Guid{1}});
  e.set_physics_parent(Guid{1});
  store.insert(std::move(e));
  EXPECT_EQ(store.dependents_of(Guid{1}), std::vector<Guid>{Guid{2}});
  // One erase must clear the entry made through all three links.
  store.erase(Guid{2});
  EXPECT_TRUE(store.dependents_of(Guid{1}).empty());
}

}  // namespace
}  // namespace sorrelwick::world::state
