// SPDX-License-Identifier: MIT
#include "sorrelwick/world/hydration/object_description_hydration.hpp"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "sorrelwick/common/numeric.hpp"
#include "sorrelwick/common/physics_state.hpp"

namespace sorrelwick::world::hydration {

namespace {

using common::Guid;
using common::PhysicsState;
using common::PropertyBool;
using common::PropertyDataId;
using common::PropertyFloat;
using common::PropertyInstanceId;
using common::PropertyInt;
using common::PropertyString;
using common::WorldObjectProperties;

// Turns a protocol object description into entries of a `WorldObjectProperties` store, which keeps
// one map per value type. `hydrate_from_odd` is the full path: it counts what the description can
// add, reserves room in the maps, then applies the public description, the physics state word and
// the physics description in that order, so the last writer of a shared key wins. Optional fields
// leave the store untouched when absent. Flag words are matched against tables of this pair, where
// `bit` is a mask and `key` the boolean it drives.
struct BitToBool {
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
  // The cast keeps the bit pattern, so 0xFFFFFFFF is stored as -1.
  if (value) {
    // The server's unsigned values are stored as the int property's 32 bits.
    store.ints.insert_or_assign(key, static_cast<std::int32_t>(*value));
  }
}

// The key is a bare number, wrapped in `PropertyDataId` here so that callers can pass plain ids. A
// present 0 is a value like any other and overwrites what was stored.
void set_data_id(WorldObjectProperties& store, std::uint32_t key, const std::optional<std::uint32_t>& value) {
  if (value) {
    store.data_ids.insert_or_assign(PropertyDataId{key}, *value);
  }
}

// Presence decides, not the value: a present 0 is stored as `Guid{0}` and replaces an earlier id,
// while an absent field leaves that id in place.
void set_instance_id(WorldObjectProperties& store, PropertyInstanceId key, const std::optional<std::uint32_t>& value) {
  if (value) {
    store.instance_ids.insert_or_assign(key, Guid{*value});
  }
}

// Widening to double is exact, so the store keeps the float's own rounding: 0.1f is held as about
// 0.1000000015, and a comparison with the double 0.1 fails.
void set_float(WorldObjectProperties& store, PropertyFloat key, const std::optional<float>& value) {
  if (value) {
    store.floats.insert_or_assign(key, static_cast<double>(*value));
  }
}

// The text is copied, because the description is only read. A present but empty string still
// replaces the stored one.
void set_string(WorldObjectProperties& store, PropertyString key, const std::optional<std::string>& value) {
  if (value) {
    store.strings.insert_or_assign(key, *value);
  }
}

// Running last in `hydrate_from_odd` matters for the two keys that the public description writes
// too, `Wielder` and data id 30. When both parts carry one, the value from here stays; when only
// the public part does, that value survives.
void hydrate_from_physics_description(WorldObjectProperties& store, const protocol::PhysicsDescription& d) {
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

// How many entries each map may gain from a description. Hydrating an empty store otherwise grows
// each vector-backed map several times over (the booleans alone double four times); reserving
// once makes it one allocation per map. Keys the store already holds make this an overestimate,
// which costs a little capacity, never a second allocation.
struct Additions {
  std::size_t ints = 3;    // the state word, the cloak status and the item type (set by the entity)
  // Starts at the table's 12 rather than at 0, because the physics state writes each of those keys
  // whether its bit is set or clear.
  std::size_t bools = kPhysicsStateBools.size();
  std::size_t floats = 0;
  std::size_t strings = 0;
  std::size_t data_ids = 0;
  std::size_t instance_ids = 0;
};

// Adds one for a present field of any type, even one holding zero, since the writers store on
// presence as well.
template <typename T>
void count(std::size_t& n, const std::optional<T>& field) {
  n += field.has_value() ? 1 : 0;
}

// Mirrors the writers field by field, so a field added to one of them needs a count here too;
// forgetting it leaves the stored values right but can make a map grow again. A key carried by
// both descriptions is counted twice: a wielder in each gives 2 instance ids for one entry.
Additions additions_of(const protocol::ObjectDescriptionData& description) {
  Additions a;
  const auto& p = description.public_description;
  for (const auto& [bit, key] : kPublicFlagBools) {
    // Flags of 0x14 match the entries 0x4 and 0x10, so the booleans come to 12 + 2 = 14.
    a.bools += (p.flags & bit) != 0 ? 1 : 0;
  }
  count(a.strings, p.name);
  count(a.strings, p.string_20);
  // The list holds pointers, so the optionals are not copied just to be counted.
  for (const auto* f : {&p.items_capacity, &p.containers_capacity, &p.value, &p.item_useable, &p.ui_effects,
                        &p.ammo_type, &p.combat_use, &p.structure, &p.max_structure, &p.stack_size,
                        &p.max_stack_size, &p.valid_locations, &p.current_wielded_location, &p.clothing_priority,
                        &p.target_type, &p.radar_blip_color, &p.encumbrance_val, &p.showable_on_radar,
                        &p.hook_type, &p.hook_item_type, &p.material_type, &p.shared_cooldown}) {
    count(a.ints, *f);
  }
  count(a.ints, p.item_workmanship);
  count(a.floats, p.use_radius);
  count(a.floats, p.cooldown_duration);
  for (const auto* f : {&p.data_id_28, &p.data_id_30, &p.data_id_50, &p.data_id_52}) {
    count(a.data_ids, *f);
  }
  for (const auto* f : {&p.instance_id_26, &p.container, &p.wielder, &p.instance_id_32, &p.instance_id_44}) {
    count(a.instance_ids, *f);
  }
  const auto& ph = description.physics_description;
  for (const auto* f : {&ph.motion_table_id, &ph.data_id_3, &ph.data_id_22, &ph.setup_model_id, &ph.data_id_30}) {
    count(a.data_ids, *f);
  }
  count(a.instance_ids, ph.wielder);
  count(a.ints, ph.parent_location);
  for (const auto* f : {&ph.default_scale, &ph.friction, &ph.elasticity, &ph.translucency,
                        &ph.physics_script_intensity}) {
    count(a.floats, *f);
  }
  return a;
}

// Needs a map with `capacity` and `reserve`. With 2 entries and 5 more to come, a capacity of 8 is
// left alone, while a capacity of 4 leads to `reserve(7)`.
template <typename Map>
void reserve_more(Map& map, std::size_t more) {
  if (more != 0 && map.capacity() < map.size() + more) {
    map.reserve(map.size() + more);
  }
}

}  // namespace

// Gives each of its keys a definite value, so it can be run again with a new state word: a bit
// that has gone clear turns its boolean false, unlike the public flags. A word of 0 yields twelve
// false booleans and a `CloakStatus` of 0.
void hydrate_from_physics_state(WorldObjectProperties& store, std::uint32_t physics_state) {
  // The whole word is kept beside the booleans, so bits without a table entry are not lost. A word
  // with bit 31 set is stored as a negative int.
  store.ints.insert_or_assign(PropertyInt::PhysicsState, static_cast<std::int32_t>(physics_state));
  for (const auto& [bit, key] : kPhysicsStateBools) {
    store.bools.insert_or_assign(key, (physics_state & bit) != 0);
  }
  // The cloak status is an int property, so it cannot be an entry of the boolean table. The 0 is
  // written as well, which ends an earlier 1.
  const bool cloaked = (physics_state & PhysicsState::CLOAKED.bits()) != 0;
  store.ints.insert_or_assign(PropertyInt::CloakStatus, cloaked ? 1 : 0);
}

// Merges into the store rather than replacing it: a later description without a container does not
// clear a stored `Container`.
void hydrate_from_pwd(WorldObjectProperties& store, const protocol::PublicDescription& d) {
  for (const auto& [bit, key] : kPublicFlagBools) {
    if ((d.flags & bit) != 0) {
      store.bools.insert_or_assign(key, true);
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
  // Goes through `saturating_cast` instead of `set_int`, which would reinterpret the 32 bits.
  if (d.item_workmanship) {
    store.ints.insert_or_assign(PropertyInt::ItemWorkmanship, common::saturating_cast<std::int32_t>(*d.item_workmanship));
  }
  set_instance_id(store, PropertyInstanceId{32}, d.instance_id_32);
  set_data_id(store, 30, d.data_id_30);
  set_int(store, PropertyInt::HookType, d.hook_type);
  set_int(store, PropertyInt::HookItemType, d.hook_item_type);
  set_data_id(store, 50, d.data_id_50);
  set_int(store, PropertyInt::MaterialType, d.material_type);
  set_data_id(store, 52, d.data_id_52);
  set_int(store, PropertyInt::SharedCooldown, d.shared_cooldown);
  // Written directly because `set_float` takes an optional float.
  if (d.cooldown_duration) {
    store.floats.insert_or_assign(PropertyFloat::CooldownDuration, *d.cooldown_duration);
  }
  set_instance_id(store, PropertyInstanceId{44}, d.instance_id_44);
}

void hydrate_from_odd(WorldObjectProperties& store, const protocol::ObjectDescriptionData& description) {
  Additions more = additions_of(description);
  // A new entity already holds its name: counting it again would grow the strings a second time.
  if (description.public_description.name && store.strings.contains(PropertyString::Name)) {
    // Cannot wrap below zero: the condition requires a present name, and `additions_of` has
    // already counted it.
    --more.strings;
  }
  // The reservations must precede the three writers, or the maps would already have grown step by
  // step. They add no entries, so an overestimate never shows up as a property.
  reserve_more(store.ints, more.ints);
  reserve_more(store.bools, more.bools);
  reserve_more(store.floats, more.floats);
  reserve_more(store.strings, more.strings);
  reserve_more(store.data_ids, more.data_ids);
  reserve_more(store.instance_ids, more.instance_ids);
  hydrate_from_pwd(store, description.public_description);
  hydrate_from_physics_state(store, description.physics_state.bits());
  hydrate_from_physics_description(store, description.physics_description);
}

}  // namespace sorrelwick::world::hydration
