// SPDX-License-Identifier: MIT
#include "sorrelwick/world/hydration/object_description_hydration.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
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

// The keys of this file that have no name elsewhere in the system.
constexpr PropertyBool kEtherealBool{13};  // mirrors the ETHEREAL physics bit
constexpr PropertyString kDescriptionString20{20};  // the public description's second text
constexpr PropertyInstanceId kMonarchInstanceId{26};  // the object's monarch

// One table row. `bit` is a mask to be and-ed with the flag word, not a bit number, so 0x10 tests
// bit 4.
struct BitToBool {
  std::uint32_t bit;
  PropertyBool key;
};

// Physics-state bits and the booleans that mirror them (every one is written on every call, so the
// order of the list has no effect).
constexpr std::array<BitToBool, 12> kPhysicsStateBools = {{
    {PhysicsState::ETHEREAL.bits(), kEtherealBool},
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

// Every key a description can write, per kind. Hydration gathers the values into slots on the
// stack (a later write to a slot replaces an earlier one, as it would in the store) and then
// writes them into the store in one pass, in ascending key order; the slots are laid out in that
// order when compiling.

template <typename K, std::size_t N>
constexpr std::array<K, N> ascending(std::array<K, N> keys) {
  // Sorts the by-value copy during constant evaluation, so the key lists below can be written in
  // whatever order reads best; a slot number comes from the key's value and not from its place in
  // the source.
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Each integer property that a gather function writes must be listed here, or its `kSlot` does not
// compile. `ItemType` is listed although `gather_odd` does not write it, because `gather_entity`
// uses the same slots.
constexpr auto kIntKeys = ascending(std::array{
    PropertyInt::ItemsCapacity, PropertyInt::ContainersCapacity, PropertyInt::Value, PropertyInt::ItemUseable,
    PropertyInt::UiEffects, PropertyInt::AmmoType, PropertyInt::CombatUse, PropertyInt::Structure,
    PropertyInt::MaxStructure, PropertyInt::StackSize, PropertyInt::MaxStackSize, PropertyInt::ValidLocations,
    PropertyInt::CurrentWieldedLocation, PropertyInt::ClothingPriority, PropertyInt::TargetType,
    PropertyInt::RadarBlipColor, PropertyInt::EncumbranceVal, PropertyInt::ShowableOnRadar,
    PropertyInt::ItemWorkmanship, PropertyInt::HookType, PropertyInt::HookItemType, PropertyInt::MaterialType,
    PropertyInt::SharedCooldown, PropertyInt::PhysicsState, PropertyInt::CloakStatus, PropertyInt::ParentLocation,
    PropertyInt::ItemType});

// Built from the two flag tables themselves, so a row added to either gets its slot with no second
// edit. The 11 public flags and 12 physics bits give 23 slots. A key appearing in both tables
// would leave two equal neighbours after sorting and fail the assertion below.
constexpr auto kBoolKeys = [] {
  std::array<PropertyBool, kPublicFlagBools.size() + kPhysicsStateBools.size()> keys{};
  std::size_t n = 0;
  for (const auto& b : kPublicFlagBools) keys[n++] = b.key;
  for (const auto& b : kPhysicsStateBools) keys[n++] = b.key;
  return ascending(keys);
}();

// The first two are written from the public description and the other five from the physics
// description, so no float slot is written twice in one hydration.
constexpr auto kFloatKeys = ascending(std::array{
    PropertyFloat::UseRadius, PropertyFloat::CooldownDuration, PropertyFloat::DefaultScale, PropertyFloat::Friction,
    PropertyFloat::Elasticity, PropertyFloat::Translucency, PropertyFloat::PhysicsScriptIntensity});

constexpr auto kStringKeys = ascending(std::array{PropertyString::Name, kDescriptionString20});

// Data id 30 is listed once although both the public and the physics description can carry it: the
// two share a slot, and whichever is gathered last stays.
constexpr auto kDataIdKeys = ascending(std::array{PropertyDataId{28}, PropertyDataId{30}, PropertyDataId{50},
                                                  PropertyDataId{52}, PropertyDataId{2}, PropertyDataId{3},
                                                  PropertyDataId{22}, PropertyDataId{1}});

// `Wielder` is another key with two sources, the public and the physics description, sharing one
// slot.
constexpr auto kInstanceIdKeys =
    ascending(std::array{kMonarchInstanceId, PropertyInstanceId::Container, PropertyInstanceId::Wielder,
                         PropertyInstanceId{32}, PropertyInstanceId{44}});

// Compares each key with its predecessor using a strict less-than, so equal neighbours fail as
// well as wrongly ordered ones. A list of one key passes without a comparison.
template <typename K, std::size_t N>
constexpr bool strictly_ascending(const std::array<K, N>& keys) {
  for (std::size_t i = 1; i < N; ++i) {
    if (!(keys[i - 1] < keys[i])) return false;
  }
  return true;
}
// Two things rest on this. A duplicated key would own a second slot that `slot_in` never returns,
// and `Slots::sorted` promises key order while merely walking slots from low to high.
static_assert(strictly_ascending(kIntKeys) && strictly_ascending(kBoolKeys) && strictly_ascending(kFloatKeys) &&
              strictly_ascending(kStringKeys) && strictly_ascending(kDataIdKeys) && strictly_ascending(kInstanceIdKeys));

// The linear search costs nothing at run time, since the slots are looked up from constexpr
// variables: `kSlot` for single keys and the two slot arrays for the flag tables.
template <typename K, std::size_t N>
constexpr std::size_t slot_in(const std::array<K, N>& keys, K key) {
  for (std::size_t i = 0; i < N; ++i) {
    if (keys[i] == key) return i;
  }
  // Reaching a throw is not allowed in a constant expression, so asking `kSlot` for a key that its
  // list lacks stops the build instead of raising an exception.
  throw "not a key hydration writes";
}

// One overload per key type lets `kSlot` and `bool_slots` pick the right list from the key alone.
// A new kind of property needs its own list, its own overload here and its own branch in
// `Gathered::set`.
constexpr std::size_t slot_of(PropertyInt key) { return slot_in(kIntKeys, key); }
constexpr std::size_t slot_of(PropertyBool key) { return slot_in(kBoolKeys, key); }
constexpr std::size_t slot_of(PropertyFloat key) { return slot_in(kFloatKeys, key); }
constexpr std::size_t slot_of(PropertyString key) { return slot_in(kStringKeys, key); }
constexpr std::size_t slot_of(PropertyDataId key) { return slot_in(kDataIdKeys, key); }
constexpr std::size_t slot_of(PropertyInstanceId key) { return slot_in(kInstanceIdKeys, key); }

// The slot of each key, fixed when compiling.
template <auto Key>
constexpr std::size_t kSlot = slot_of(Key);

// The slots of the flag tables' booleans, in the tables' order.
template <std::size_t N>
constexpr std::array<std::size_t, N> bool_slots(const std::array<BitToBool, N>& table) {
  // Entry i of the result belongs to row i of the table. The gather loops rely on this when they
  // use one index for both the mask and the slot.
  std::array<std::size_t, N> slots{};
  for (std::size_t i = 0; i < N; ++i) slots[i] = slot_of(table[i].key);
  return slots;
}
constexpr auto kPhysicsStateBoolSlots = bool_slots(kPhysicsStateBools);
constexpr auto kPublicFlagBoolSlots = bool_slots(kPublicFlagBools);

// The values of one kind, slot by slot, and which slots are set. Left unset until written: only
// the slots marked present are read.
template <typename K, typename V, std::size_t N>
struct Slots {
  // `present` has one bit per slot, and shifting a 64-bit value by 64 or more is undefined. The
  // longest list now is the integer one, with 27 keys.
  static_assert(N <= 64);
  std::array<V, N> values;
  // Bit i stands for `values[i]` and for entry i of the key list passed to `view` and `sorted`, so
  // both must be given the list these slots were numbered from.
  std::uint64_t present = 0;

  // The slot is not range-checked; callers pass slots computed from the list that also sets N.
  // Writing a slot twice replaces the value and leaves its bit set, which is what makes the last
  // writer win.
  void set(std::size_t slot, V value) noexcept {
    values[slot] = value;
    // The one is widened before shifting because a plain int could not reach the upper slots. Slot
    // 5, for example, sets 0x20.
    present |= std::uint64_t{1} << slot;
  }
  // Passes pointers and the presence mask instead of copying values, so this object must outlive
  // the use of the view. The reader has to consult the mask, as unmarked entries may hold no
  // value.
  [[nodiscard]] WorldObjectProperties::Slots<K, V> view(const std::array<K, N>& keys) const noexcept {
    return {keys.data(), values.data(), present};
  }
  // The set slots with their keys, in key order (the slots are laid out in it), into `out`.
  std::span<const common::PropertyEntry<K, V>> sorted(const std::array<K, N>& keys,
                                                      std::array<common::PropertyEntry<K, V>, N>& out) const noexcept {
    std::size_t n = 0;
    // Each round takes the lowest set bit and then clears it. With `present` equal to 0b10100, the
    // first round yields slot 2 and leaves 0b10000, the second yields slot 4 and leaves 0, so two
    // entries are written.
    for (std::uint64_t bits = present; bits != 0; bits &= bits - 1) {
      const auto slot = static_cast<std::size_t>(std::countr_zero(bits));
      out[n] = {keys[slot], values[slot]};
      ++n;
    }
    // The span points into the caller's `out`, which must stay alive while the span is used. It is
    // empty when no slot was set.
    return {out.data(), n};
  }
};

// What one hydration writes, gathered before it goes into the store.
class Gathered {
 public:
  // The type of `Key` chooses the array at compile time, so a call reduces to one store and one
  // bit update. The final branch takes instance ids.
  template <auto Key>
  void set(auto value) noexcept {
    using K = decltype(Key);
    if constexpr (std::is_same_v<K, PropertyInt>) {
      ints_.set(kSlot<Key>, static_cast<std::int32_t>(value));
    } else if constexpr (std::is_same_v<K, PropertyBool>) {
      bools_.set(kSlot<Key>, value);
    } else if constexpr (std::is_same_v<K, PropertyFloat>) {
      floats_.set(kSlot<Key>, value);
    } else if constexpr (std::is_same_v<K, PropertyString>) {
      // Only a view is kept, so the characters must stay alive and unchanged until `write_into`
      // has run.
      strings_.set(kSlot<Key>, value);
    } else if constexpr (std::is_same_v<K, PropertyDataId>) {
      data_ids_.set(kSlot<Key>, value);
    } else {
      instance_ids_.set(kSlot<Key>, value);
    }
  }
  // A boolean by its slot (the flag tables').
  void set_bool_slot(std::size_t slot, bool value) noexcept { bools_.set(slot, value); }

  // Writers for one optional field each: nothing when the field is absent.
  template <PropertyInt Key>
  void set_int(const std::optional<std::uint32_t>& value) noexcept {
    // The server's unsigned values are stored as the int property's 32 bits.
    if (value) set<Key>(static_cast<std::int32_t>(*value));
  }
  // Widening float to double is exact, so the store receives the very value received and not a
  // rounder decimal: 0.1 in single precision becomes about 0.10000000149.
  template <PropertyFloat Key>
  void set_float(const std::optional<float>& value) noexcept {
    if (value) set<Key>(static_cast<double>(*value));
  }
  // Takes the bare number as its template argument because these ids are written as numbers at the
  // call sites; the number is wrapped into a key before the slot lookup.
  template <std::uint32_t Key>
  void set_data_id(const std::optional<std::uint32_t>& value) noexcept {
    if (value) set<PropertyDataId{Key}>(*value);
  }
  template <PropertyInstanceId Key>
  void set_instance_id(const std::optional<std::uint32_t>& value) noexcept {
    // Presence alone decides. A field that is present with value 0 is written as a guid of 0,
    // while an absent field leaves the slot untouched.
    if (value) set<Key>(Guid{*value});
  }
  template <PropertyString Key>
  void set_string(const std::optional<std::string>& value) noexcept {
    // The view refers to the string inside the caller's optional, so that optional has to be part
    // of the description and not a temporary.
    if (value) set<Key>(std::string_view(*value));
  }

  // An empty store (a new object's) is written straight from the slots; any other gets the
  // gathered entries overlaid.
  void write_into(WorldObjectProperties& store) {
    // Replacing the whole store loses nothing here because it holds nothing. The second member in
    // both calls is left empty: it is a kind of property for which hydration gathers no values.
    if (store.empty()) {
      store = WorldObjectProperties::from_slots({ints_.view(kIntKeys), {}, bools_.view(kBoolKeys),
                                                 floats_.view(kFloatKeys), strings_.view(kStringKeys),
                                                 data_ids_.view(kDataIdKeys), instance_ids_.view(kInstanceIdKeys)});
      return;
    }
    // Stack space for the sorted entries. The spans passed to `overlay` point into it, so it must
    // live until that call returns. Unset slots produce no entry, so an absent field reaches the
    // store as nothing at all rather than as a default.
    Sorted sorted;
    store.overlay({ints_.sorted(kIntKeys, sorted.ints), {}, bools_.sorted(kBoolKeys, sorted.bools),
                   floats_.sorted(kFloatKeys, sorted.floats), strings_.sorted(kStringKeys, sorted.strings),
                   data_ids_.sorted(kDataIdKeys, sorted.data_ids),
                   instance_ids_.sorted(kInstanceIdKeys, sorted.instance_ids)});
  }

 private:
  template <typename K, typename V, std::size_t N>
  using Entries = std::array<common::PropertyEntry<K, V>, N>;
  // Each array has room for its full key list, so `sorted` cannot run past the end even if every
  // slot is set.
  struct Sorted {
    Entries<PropertyInt, std::int32_t, kIntKeys.size()> ints;
    Entries<PropertyBool, bool, kBoolKeys.size()> bools;
    Entries<PropertyFloat, double, kFloatKeys.size()> floats;
    Entries<PropertyString, std::string_view, kStringKeys.size()> strings;
    Entries<PropertyDataId, std::uint32_t, kDataIdKeys.size()> data_ids;
    Entries<PropertyInstanceId, Guid, kInstanceIdKeys.size()> instance_ids;
  };

  // The sizes come from the key lists, which keeps every `kSlot` index within its array.
  Slots<PropertyInt, std::int32_t, kIntKeys.size()> ints_;
  Slots<PropertyBool, bool, kBoolKeys.size()> bools_;
  Slots<PropertyFloat, double, kFloatKeys.size()> floats_;
  Slots<PropertyString, std::string_view, kStringKeys.size()> strings_;
  Slots<PropertyDataId, std::uint32_t, kDataIdKeys.size()> data_ids_;
  Slots<PropertyInstanceId, Guid, kInstanceIdKeys.size()> instance_ids_;
};

// Unlike the public flags, the state word is taken as complete: clear bits are written as false
// and so replace a true gathered or stored earlier. One call sets 14 slots, the 12 booleans and
// two integers.
[[gnu::always_inline]] inline void gather_physics_state(Gathered& g, std::uint32_t physics_state) {
  // The whole word is kept beside its decoded bits, bit for bit: 0x80000000 is stored as
  // -2147483648.
  g.set<PropertyInt::PhysicsState>(static_cast<std::int32_t>(physics_state));
  for (std::size_t i = 0; i < kPhysicsStateBools.size(); ++i) {
    g.set_bool_slot(kPhysicsStateBoolSlots[i], (physics_state & kPhysicsStateBools[i].bit) != 0);
  }
  // This bit goes to an integer property instead of a boolean, which is why it is handled outside
  // the table. Writing 0 when it is clear resets a status of 1 set by an earlier state.
  const bool cloaked = (physics_state & PhysicsState::CLOAKED.bits()) != 0;
  g.set<PropertyInt::CloakStatus>(cloaked ? 1 : 0);
}

// Gathers what is present in the description and leaves other slots alone, so values put in
// beforehand survive unless a field here replaces them.
[[gnu::always_inline]] inline void gather_pwd(Gathered& g, const protocol::PublicDescription& d) {
  for (std::size_t i = 0; i < kPublicFlagBools.size(); ++i) {
    // There is deliberately no else branch. Flags of 0x12, for example, set booleans 22 and 19 to
    // true and leave the other nine slots as they were.
    if ((d.flags & kPublicFlagBools[i].bit) != 0) {
      g.set_bool_slot(kPublicFlagBoolSlots[i], true);
    }
  }

  g.set_string<PropertyString::Name>(d.name);
  g.set_string<kDescriptionString20>(d.string_20);
  g.set_int<PropertyInt::ItemsCapacity>(d.items_capacity);
  g.set_int<PropertyInt::ContainersCapacity>(d.containers_capacity);
  g.set_int<PropertyInt::Value>(d.value);
  g.set_int<PropertyInt::ItemUseable>(d.item_useable);
  g.set_float<PropertyFloat::UseRadius>(d.use_radius);
  g.set_instance_id<kMonarchInstanceId>(d.instance_id_26);
  g.set_int<PropertyInt::UiEffects>(d.ui_effects);
  g.set_int<PropertyInt::AmmoType>(d.ammo_type);
  g.set_int<PropertyInt::CombatUse>(d.combat_use);
  g.set_int<PropertyInt::Structure>(d.structure);
  g.set_int<PropertyInt::MaxStructure>(d.max_structure);
  g.set_int<PropertyInt::StackSize>(d.stack_size);
  g.set_int<PropertyInt::MaxStackSize>(d.max_stack_size);
  g.set_instance_id<PropertyInstanceId::Container>(d.container);
  // Provisional when the whole object is hydrated: a wielder in the physics description is
  // gathered later and replaces this one.
  g.set_instance_id<PropertyInstanceId::Wielder>(d.wielder);
  g.set_int<PropertyInt::ValidLocations>(d.valid_locations);
  g.set_int<PropertyInt::CurrentWieldedLocation>(d.current_wielded_location);
  g.set_int<PropertyInt::ClothingPriority>(d.clothing_priority);
  g.set_int<PropertyInt::TargetType>(d.target_type);
  g.set_int<PropertyInt::RadarBlipColor>(d.radar_blip_color);
  g.set_int<PropertyInt::EncumbranceVal>(d.encumbrance_val);
  g.set_data_id<28>(d.data_id_28);
  g.set_int<PropertyInt::ShowableOnRadar>(d.showable_on_radar);
  // Does not go through `set_int`, which would reinterpret the bits. Here a value beyond the int
  // range is held at the nearest limit.
  if (d.item_workmanship) {
    g.set<PropertyInt::ItemWorkmanship>(common::saturating_cast<std::int32_t>(*d.item_workmanship));
  }
  g.set_instance_id<PropertyInstanceId{32}>(d.instance_id_32);
  g.set_data_id<30>(d.data_id_30);
  g.set_int<PropertyInt::HookType>(d.hook_type);
  g.set_int<PropertyInt::HookItemType>(d.hook_item_type);
  g.set_data_id<50>(d.data_id_50);
  g.set_int<PropertyInt::MaterialType>(d.material_type);
  g.set_data_id<52>(d.data_id_52);
  g.set_int<PropertyInt::SharedCooldown>(d.shared_cooldown);
  // Stored directly because `set_float` takes an optional float and would pass the value through
  // single precision.
  if (d.cooldown_duration) {
    g.set<PropertyFloat::CooldownDuration>(*d.cooldown_duration);
  }
  g.set_instance_id<PropertyInstanceId{44}>(d.instance_id_44);
}

// Shares two slots with `gather_pwd`, the wielder and data id 30. Only fields present here
// overwrite them.
[[gnu::always_inline]] inline void gather_physics_description(Gathered& g, const protocol::PhysicsDescription& d) {
  g.set_data_id<2>(d.motion_table_id);
  g.set_data_id<3>(d.data_id_3);
  g.set_data_id<22>(d.data_id_22);
  g.set_data_id<1>(d.setup_model_id);
  g.set_instance_id<PropertyInstanceId::Wielder>(d.wielder);
  g.set_int<PropertyInt::ParentLocation>(d.parent_location);
  g.set_float<PropertyFloat::DefaultScale>(d.default_scale);
  g.set_float<PropertyFloat::Friction>(d.friction);
  g.set_float<PropertyFloat::Elasticity>(d.elasticity);
  g.set_float<PropertyFloat::Translucency>(d.translucency);
  g.set_data_id<30>(d.data_id_30);
  g.set_float<PropertyFloat::PhysicsScriptIntensity>(d.physics_script_intensity);
}

// The public description must come before the physics description. With a public wielder of 5 and
// a physics wielder of 7 the object ends up with 7; if the physics one is absent, 5 stays. The
// physics state shares no key with either, so its place does not matter.
[[gnu::always_inline]] inline void gather_odd(Gathered& g, const protocol::ObjectDescriptionData& description) {
  gather_pwd(g, description.public_description);
  gather_physics_state(g, description.physics_state.bits());
  gather_physics_description(g, description.physics_description);
}

}  // namespace

// For a change of state alone. Properties outside the 14 that the state word determines are not
// gathered.
void hydrate_from_physics_state(WorldObjectProperties& store, std::uint32_t physics_state) {
  Gathered g;
  gather_physics_state(g, physics_state);
  g.write_into(store);
}

void hydrate_from_pwd(WorldObjectProperties& store, const protocol::PublicDescription& description) {
  Gathered g;
  gather_pwd(g, description);
  g.write_into(store);
}

// Leaves the item type out; `hydrate_entity_properties` is the variant that includes it.
void hydrate_from_odd(WorldObjectProperties& store, const protocol::ObjectDescriptionData& description) {
  Gathered g;
  gather_odd(g, description);
  g.write_into(store);
}

namespace {

// What a description writes into an entity's store: the hydrated fields and the item type.
void gather_entity(Gathered& g, const protocol::ObjectDescriptionData& description) {
  gather_odd(g, description);
  g.set<PropertyInt::ItemType>(static_cast<std::int32_t>(description.item_type));
}

}  // namespace

void hydrate_entity_properties(WorldObjectProperties& store, const protocol::ObjectDescriptionData& description) {
  Gathered g;
  gather_entity(g, description);
  g.write_into(store);
}

// The fallback name is gathered first because the last write to a slot wins; set after the
// description, it would hide the real name. It is gathered like any other field, so this function
// is meant for a store that has no name yet.
void hydrate_new_entity_properties(WorldObjectProperties& store, const protocol::ObjectDescriptionData& description,
                                   std::string_view name_if_absent) {
  Gathered g;
  g.set<PropertyString::Name>(name_if_absent);  // the description's own name, if any, replaces it
  gather_entity(g, description);
  g.write_into(store);
}

}  // namespace sorrelwick::world::hydration
