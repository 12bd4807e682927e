// SPDX-License-Identifier: MIT
// Hydration gathers what a description writes and writes it into the store in one pass. Here it
// is held against the entry-by-entry writes it replaced (kept below as the reference), for
// random descriptions, into empty stores and into stores that already hold entries.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "sorrelwick/common/numeric.hpp"
#include "sorrelwick/common/physics_state.hpp"
#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/protocol/object_description.hpp"
#include "sorrelwick/world/entity/entity.hpp"
#include "sorrelwick/world/hydration/object_description_hydration.hpp"

namespace {

using namespace sorrelwick;
using common::Guid;
using common::PhysicsState;
using common::PropertyBool;
using common::PropertyDataId;
using common::PropertyFloat;
using common::PropertyInstanceId;
using common::PropertyInt;
using common::PropertyString;
using common::WorldObjectProperties;

// ---- The reference: one insert_or_assign per field, in the documented order ----

struct BitToBool {
  // A mask, not a bit index: it is combined with the state or flag word by "and".
  std::uint32_t bit;
  PropertyBool key;
};

// Physics-state bits and the booleans that mirror them (every one is written on every call, so the
// order of the list has no effect).
constexpr std::array<BitToBool, 12> kPhysicsStateBools = {{
    {PhysicsState::ETHEREAL.bits(), PropertyBool{13}},
    {PhysicsState::REPORT_COLLISIONS.bits(), PropertyBool{12}},
    {PhysicsState::IGNORE_COLLISIONS.bits(), PropertyBool{11}},
    {PhysicsState::NO_DRAW.bits(), PropertyBool{71}},
    {PhysicsState::GRAVITY.bits(), PropertyBool{14}},
    {PhysicsState::LIGHTING_ON.bits(), PropertyBool{15}},
    {PhysicsState::SCRIPTED_COLLISION.bits(), PropertyBool{16}},
    {PhysicsState::INELASTIC.bits(), PropertyBool{17}},
    {PhysicsState::REPORT_COLLISIONS_AS_ENVIRONMENT.bits(), PropertyBool{41}},
    {PhysicsState::EDGE_SLIDE.bits(), PropertyBool{42}},
    {PhysicsState::FROZEN.bits(), PropertyBool{38}},
    {PhysicsState::HIDDEN.bits(), PropertyBool{18}},
}};

// Public-description flag bits that make a boolean true. Only ever true: the flag word says what
// an object is, and a clear bit is no evidence that a property learned elsewhere is false.
constexpr std::array<BitToBool, 11> kPublicFlagBools = {{
    {0x2, PropertyBool{22}},
    {0x4, PropertyBool{1}},
    {0x10, PropertyBool{19}},
    {0x20, PropertyBool{28}},
    {0x40, PropertyBool{26}},
    {0x80, PropertyBool{24}},
    {0x200, PropertyBool{51}},
    {0x100000, PropertyBool{44}},
    {0x800000, PropertyBool{81}},
    {0x1000000, PropertyBool{91}},
    {0x20000000, PropertyBool{116}},
}};

// Writers for one optional field each: nothing when the field is absent.

void set_int(WorldObjectProperties& store, PropertyInt key, const std::optional<std::uint32_t>& value) {
  // Only an absent field is skipped; a zero that is present is written. Values above the signed
  // range keep their bits, so 0xFFFFFFFF is stored as -1.
  if (value) {
    // The server's unsigned values are stored as the int property's 32 bits.
    store.ints().insert_or_assign(key, static_cast<std::int32_t>(*value));
  }
}

// Takes the key as a plain number, because the data-id keys are given here by number and not by
// name.
void set_data_id(WorldObjectProperties& store, std::uint32_t key, const std::optional<std::uint32_t>& value) {
  if (value) {
    store.data_ids().insert_or_assign(PropertyDataId{key}, *value);
  }
}

// A present 0 is stored as Guid{0}; it neither removes the entry nor leaves an older one standing.
void set_instance_id(WorldObjectProperties& store, PropertyInstanceId key, const std::optional<std::uint32_t>& value) {
  if (value) {
    store.instance_ids().insert_or_assign(key, Guid{*value});
  }
}

// The store holds doubles. Widening a float is exact, so the comparison with the hydrated store
// can be exact as well.
void set_float(WorldObjectProperties& store, PropertyFloat key, const std::optional<float>& value) {
  if (value) {
    store.floats().insert_or_assign(key, static_cast<double>(*value));
  }
}

// An empty string that is present still replaces what the store held.
void set_string(WorldObjectProperties& store, PropertyString key, const std::optional<std::string>& value) {
  if (value) {
    store.strings().insert_or_assign(key, *value);
  }
}

// Wielder and data id 30 are also written by old_pwd, so where this is called in old_odd decides
// which description wins for them.
void old_physics_description(WorldObjectProperties& store, const protocol::PhysicsDescription& d) {
  set_data_id(store, 2, d.motion_table_id);
  set_data_id(store, 3, d.data_id_3);
  set_data_id(store, 22, d.data_id_22);
  set_data_id(store, 1, d.setup_model_id);
  set_instance_id(store, PropertyInstanceId::Wielder, d.wielder);
  set_int(store, PropertyInt::ParentLocation, d.parent_location);
  set_float(store, PropertyFloat::DefaultScale, d.default_scale);
  set_float(store, PropertyFloat::Friction, d.friction);
  set_float(store, PropertyFloat::Elasticity, d.elasticity);
  set_float(store, PropertyFloat::Translucency, d.translucency);
  set_data_id(store, 30, d.data_id_30);
  set_float(store, PropertyFloat::PhysicsScriptIntensity, d.physics_script_intensity);
}

void old_physics_state(WorldObjectProperties& store, std::uint32_t physics_state) {
  store.ints().insert_or_assign(PropertyInt::PhysicsState, static_cast<std::int32_t>(physics_state));
  // Clear bits write false here, unlike the public flags in old_pwd: the state word is complete,
  // so an older true must not survive it.
  for (const auto& [bit, key] : kPhysicsStateBools) {
    store.bools().insert_or_assign(key, (physics_state & bit) != 0);
  }
  const bool cloaked = (physics_state & PhysicsState::CLOAKED.bits()) != 0;
  // Cloaking is kept as an int of 1 or 0, so it cannot be a row in the table of booleans above.
  store.ints().insert_or_assign(PropertyInt::CloakStatus, cloaked ? 1 : 0);
}

void old_pwd(WorldObjectProperties& store, const protocol::PublicDescription& d) {
  for (const auto& [bit, key] : kPublicFlagBools) {
    // A clear bit leaves the key alone: a stored true stays true and a missing key stays missing.
    if ((d.flags & bit) != 0) {
      store.bools().insert_or_assign(key, true);
    }
  }

  set_string(store, PropertyString::Name, d.name);
  set_string(store, PropertyString{20}, d.string_20);
  set_int(store, PropertyInt::ItemsCapacity, d.items_capacity);
  set_int(store, PropertyInt::ContainersCapacity, d.containers_capacity);
  set_int(store, PropertyInt::Value, d.value);
  set_int(store, PropertyInt::ItemUseable, d.item_useable);
  set_float(store, PropertyFloat::UseRadius, d.use_radius);
  set_instance_id(store, PropertyInstanceId{26}, d.instance_id_26);
  set_int(store, PropertyInt::UiEffects, d.ui_effects);
  set_int(store, PropertyInt::AmmoType, d.ammo_type);
  set_int(store, PropertyInt::CombatUse, d.combat_use);
  set_int(store, PropertyInt::Structure, d.structure);
  set_int(store, PropertyInt::MaxStructure, d.max_structure);
  set_int(store, PropertyInt::StackSize, d.stack_size);
  set_int(store, PropertyInt::MaxStackSize, d.max_stack_size);
  set_instance_id(store, PropertyInstanceId::Container, d.container);
  set_instance_id(store, PropertyInstanceId::Wielder, d.wielder);
  set_int(store, PropertyInt::ValidLocations, d.valid_locations);
  set_int(store, PropertyInt::CurrentWieldedLocation, d.current_wielded_location);
  set_int(store, PropertyInt::ClothingPriority, d.clothing_priority);
  set_int(store, PropertyInt::TargetType, d.target_type);
  set_int(store, PropertyInt::RadarBlipColor, d.radar_blip_color);
  set_int(store, PropertyInt::EncumbranceVal, d.encumbrance_val);
  set_data_id(store, 28, d.data_id_28);
  set_int(store, PropertyInt::ShowableOnRadar, d.showable_on_radar);
  if (d.item_workmanship) {
    // The field is a float, so set_int does not fit, and a plain cast of a float outside the int
    // range would be undefined behaviour.
    store.ints().insert_or_assign(PropertyInt::ItemWorkmanship, common::saturating_cast<std::int32_t>(*d.item_workmanship));
  }
  set_instance_id(store, PropertyInstanceId{32}, d.instance_id_32);
  set_data_id(store, 30, d.data_id_30);
  set_int(store, PropertyInt::HookType, d.hook_type);
  set_int(store, PropertyInt::HookItemType, d.hook_item_type);
  set_data_id(store, 50, d.data_id_50);
  set_int(store, PropertyInt::MaterialType, d.material_type);
  set_data_id(store, 52, d.data_id_52);
  set_int(store, PropertyInt::SharedCooldown, d.shared_cooldown);
  if (d.cooldown_duration) {
    // Already a double, so it is written as it is; passing it through set_float would lose
    // precision.
    store.floats().insert_or_assign(PropertyFloat::CooldownDuration, *d.cooldown_duration);
  }
  set_instance_id(store, PropertyInstanceId{44}, d.instance_id_44);
}

// The order matters where keys are shared. Wielder and data id 30 can come from both descriptions,
// and the physics description is written last, so its value wins when present; when it is absent,
// the public one stays.
void old_odd(WorldObjectProperties& store, const protocol::ObjectDescriptionData& d) {
  old_pwd(store, d.public_description);
  old_physics_state(store, d.physics_state.bits());
  old_physics_description(store, d.physics_description);
}

// ---- Random descriptions ----

class Random {
 public:
  explicit Random(std::uint32_t seed) : rng_(seed) {}
  bool coin() { return std::uniform_int_distribution<int>(0, 1)(rng_) == 1; }
  // Half the draws are any 32-bit value, a quarter are 0 and a quarter are 7. The zeros matter:
  // they show whether a present zero is taken for an absent field.
  std::uint32_t u32() { return coin() ? std::uniform_int_distribution<std::uint32_t>()(rng_) : (coin() ? 0U : 7U); }
  // Absent half of the time, so a run over many descriptions mixes written and skipped fields.
  std::optional<std::uint32_t> maybe_u32() { return coin() ? std::optional(u32()) : std::nullopt; }
  std::optional<float> maybe_f32() {
    if (!coin()) return std::nullopt;
    return std::uniform_real_distribution<float>(-1e9F, 1e9F)(rng_);
  }
  std::optional<std::string> maybe_text() {
    if (!coin()) return std::nullopt;
    // Half the texts have at most 15 characters, the rest up to 80. That covers strings kept
    // inside the std::string object as well as those on the heap.
    const auto n = std::uniform_int_distribution<std::size_t>(0, coin() ? 15 : 80)(rng_);
    // The fill letter depends on the length, so texts of different length mostly differ in content
    // too: 27 characters give a row of B. A length of 0 gives a present but empty string.
    return std::string(n, static_cast<char>('A' + n % 26));
  }

 private:
  // One engine feeds every draw, so adding or moving a draw changes all the descriptions that
  // follow it.
  std::mt19937 rng_;
};

protocol::ObjectDescriptionData random_description(Random& r) {
  auto d = protocol::ObjectDescriptionData::with_guid(Guid{0x80000001});
  d.item_type = r.u32();
  // Any bits may be set, named or not. The whole word is stored as the PhysicsState int, so bits
  // outside the table of booleans are compared too.
  d.physics_state = PhysicsState::from_bits_retain(r.u32());
  auto& p = d.public_description;
  p.flags = r.u32();
  p.name = r.maybe_text();
  p.string_20 = r.maybe_text();
  // Walks the optional fields by address. A field left out of this list would stay absent in every
  // description, and its write would never be tested, so a new one must be added here as well.
  for (auto* f : {&p.items_capacity, &p.containers_capacity, &p.value, &p.item_useable, &p.instance_id_26,
                  &p.ui_effects, &p.ammo_type, &p.combat_use, &p.structure, &p.max_structure, &p.stack_size,
                  &p.max_stack_size, &p.container, &p.wielder, &p.valid_locations, &p.current_wielded_location,
                  &p.clothing_priority, &p.target_type, &p.radar_blip_color, &p.encumbrance_val, &p.data_id_28,
                  &p.showable_on_radar, &p.instance_id_32, &p.data_id_30, &p.hook_type, &p.hook_item_type,
                  &p.data_id_50, &p.material_type, &p.data_id_52, &p.shared_cooldown, &p.instance_id_44}) {
    *f = r.maybe_u32();
  }
  p.use_radius = r.maybe_f32();
  p.item_workmanship = r.maybe_f32();
  // Dividing by 7 mostly gives doubles that a float cannot hold exactly, so a detour through float
  // would show up in the comparison.
  if (r.coin()) p.cooldown_duration = static_cast<double>(r.u32()) / 7.0;
  auto& ph = d.physics_description;
  for (auto* f : {&ph.motion_table_id, &ph.data_id_3, &ph.data_id_22, &ph.setup_model_id, &ph.wielder,
                  &ph.parent_location, &ph.data_id_30}) {
    *f = r.maybe_u32();
  }
  for (auto* f : {&ph.default_scale, &ph.friction, &ph.elasticity, &ph.translucency, &ph.physics_script_intensity}) {
    *f = r.maybe_f32();
  }
  return d;
}

// A store that already holds some entries, some under keys hydration writes.
WorldObjectProperties prefilled(Random& r) {
  WorldObjectProperties s;
  // A short or a long old name, so the new one is written over both kinds of string storage.
  if (r.coin()) s.strings().insert_or_assign(PropertyString::Name, r.coin() ? "Short" : std::string(40, 'n'));
  if (r.coin()) s.strings().insert_or_assign(PropertyString{16}, "A description");
  if (r.coin()) s.ints().insert_or_assign(PropertyInt::Value, 5);
  if (r.coin()) s.ints().insert_or_assign(PropertyInt{1}, 1);
  if (r.coin()) s.bools().insert_or_assign(PropertyBool{13}, true);
  // Bool 99 is in neither table, so it must come through unchanged, as must the int64 entry below.
  // Bool 13 is different: the physics state always overwrites it.
  if (r.coin()) s.bools().insert_or_assign(PropertyBool{99}, false);
  if (r.coin()) s.int64s().insert_or_assign(common::PropertyInt64{1}, 99);
  if (r.coin()) s.data_ids().insert_or_assign(PropertyDataId{30}, 3);
  // The old wielder must survive when neither description names one.
  if (r.coin()) s.instance_ids().insert_or_assign(PropertyInstanceId::Wielder, Guid{4});
  if (r.coin()) s.floats().insert_or_assign(PropertyFloat::Friction, 0.25);
  return s;
}

TEST(Hydration, OnePassEqualsTheEntryByEntryWrites) {
  Random r(11);
  for (int i = 0; i < 400; ++i) {
    SCOPED_TRACE(i);
    const auto d = random_description(r);
    // Every fourth run starts from an empty store, the others from one that may already hold
    // entries.
    const WorldObjectProperties start = i % 4 == 0 ? WorldObjectProperties{} : prefilled(r);

    // Both sides start from a copy of the same store, so any difference comes from the hydration
    // itself.
    WorldObjectProperties expected = start;
    old_odd(expected, d);
    WorldObjectProperties got = start;
    world::hydration::hydrate_from_odd(got, d);
    ASSERT_TRUE(got == expected);

    // Again over the result: every key is held now, and the store is written in place.
    old_odd(expected, d);
    world::hydration::hydrate_from_odd(got, d);
    ASSERT_TRUE(got == expected);

    // Back to the starting store, not the hydrated one, so that the public description is tested
    // alone and a stray physics write would show.
    WorldObjectProperties pwd_expected = start;
    old_pwd(pwd_expected, d.public_description);
    WorldObjectProperties pwd = start;
    world::hydration::hydrate_from_pwd(pwd, d.public_description);
    ASSERT_TRUE(pwd == pwd_expected);

    // The state word alone: it has to write its two ints and twelve booleans and touch nothing
    // else.
    WorldObjectProperties state_expected = start;
    old_physics_state(state_expected, d.physics_state.bits());
    WorldObjectProperties state = start;
    world::hydration::hydrate_from_physics_state(state, d.physics_state.bits());
    ASSERT_TRUE(state == state_expected);
  }
}

TEST(Hydration, ANewEntityFromADescriptionEqualsOneBuiltEntryByEntry) {
  Random r(12);
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    auto d = random_description(r);
    // Half of the descriptions carry a position; the others take the default through value_or
    // further down.
    if (i % 2 == 0) {
      d.position = common::WorldPosition{0xA9B4001C, {84.5F, 101.25F, 12.0F}, {}};
    }
    // The fallback must be the same text that is given to from_description below, or nameless
    // descriptions would compare unequal.
    const std::string name = d.name().value_or("Unknown");
    auto e = world::entity::Entity::new_(d.guid, name, {});
    e.apply_description(d);

    WorldObjectProperties expected;
    // Written first, as the entity has its name before the description is applied. It shows in the
    // result only when the public description has no name of its own.
    expected.strings().insert_or_assign(PropertyString::Name, name);
    old_odd(expected, d);
    // The item type lies outside both descriptions, so old_odd does not write it;
    // apply_description has to add it.
    expected.ints().insert_or_assign(PropertyInt::ItemType, static_cast<std::int32_t>(d.item_type));
    ASSERT_TRUE(e.properties == expected);

    // Built in one pass, placed and named the same: the same entity.
    auto placed = world::entity::Entity::new_(d.guid, name, d.position.value_or(common::WorldPosition{}));
    placed.apply_description(d);
    // Compares whole entities, not only their properties, so the position has to match as well.
    // That is why placed is built with it and e is not reused.
    ASSERT_TRUE(world::entity::Entity::from_description(d, "Unknown") == placed);
  }
}

}  // namespace
