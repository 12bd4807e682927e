// SPDX-License-Identifier: MIT
// Scenarios of object-description hydration: the physics-state word rewritten on every call, the
// public-description flag word that only ever sets booleans, and each description field landing
// in the property it feeds.

#include <cmath>
#include <limits>
#include <optional>

#include "scenario_support.hpp"
#include "sorrelwick/world/hydration/object_description_hydration.hpp"

namespace sorrelwick::scenarios {

namespace {

using common::PhysicsState;
using common::PropertyBool;
using common::PropertyDataId;
using common::PropertyFloat;
using common::PropertyInstanceId;
using common::PropertyInt;
using common::PropertyString;
using common::WorldObjectProperties;
using support::describe;
using world::hydration::hydrate_from_odd;
using world::hydration::hydrate_from_physics_state;
using world::hydration::hydrate_from_pwd;

// The booleans the physics state mirrors, with their bits.
struct StateBool {
  // Number of the boolean property that mirrors the bit.
  std::uint32_t key;
  PhysicsState bit;
};
// The cloaked bit is not in this table because it feeds the integer CloakStatus. A boolean added
// here also changes the count of twelve expected for word 0.
const StateBool kStateBools[] = {
    {13, PhysicsState::ETHEREAL},          {12, PhysicsState::REPORT_COLLISIONS},
    {11, PhysicsState::IGNORE_COLLISIONS}, {71, PhysicsState::NO_DRAW},
    {14, PhysicsState::GRAVITY},           {15, PhysicsState::LIGHTING_ON},
    {16, PhysicsState::SCRIPTED_COLLISION}, {17, PhysicsState::INELASTIC},
    {41, PhysicsState::REPORT_COLLISIONS_AS_ENVIRONMENT}, {42, PhysicsState::EDGE_SLIDE},
    {38, PhysicsState::FROZEN},            {18, PhysicsState::HIDDEN},
};

// Fails unless every mirrored boolean is stored and equals its bit in `word`.
void expect_state_bools(const WorldObjectProperties& store, std::uint32_t word, std::string_view what) {
  for (const auto& b : kStateBools) {
    // The lookup gives a pointer, so a property that was not written (null) can be told from one
    // stored as false. Both would look alike if only the value were read.
    const bool* stored = store.bools().get(PropertyBool{b.key});
    Check::that(stored != nullptr, fmt::format("{}: bool {} written", what, b.key));
    // For a word holding only HIDDEN, for example, bool 18 must be true.
    Check::equal(*stored, (word & b.bit.bits()) != 0, fmt::format("{}: bool {}", what, b.key));
  }
}

// Word 0 on an empty store is the telling case: a hydration that wrote only the set bits would
// leave the store empty and still look right to a reader that takes missing as false.
void physics_state_zero_writes_every_property() {
  WorldObjectProperties store;
  hydrate_from_physics_state(store, 0);
  expect_state_bools(store, 0, "word 0");
  // The exact size rules out booleans beyond those in the table, which the loop before it would
  // not notice.
  Check::equal(store.bools().size(), std::size_t{12}, "twelve booleans, all false");
  Check::equal(describe(get_int_prop(store, PropertyInt::PhysicsState)), std::string("0"), "PhysicsState");
  Check::equal(describe(get_int_prop(store, PropertyInt::CloakStatus)), std::string("0"), "CloakStatus");
  // The two are the raw word and the cloak status derived from it.
  Check::equal(store.ints().size(), std::size_t{2}, "two ints");

  // Every bit at once: the whole word as the (signed) int, every boolean true, cloaked.
  hydrate_from_physics_state(store, 0xFFFFFFFFU);
  expect_state_bools(store, 0xFFFFFFFFU, "all bits");
  // The property is a signed 32-bit integer, so the word keeps its bits and 0xFFFFFFFF reads as
  // -1.
  Check::equal(describe(get_int_prop(store, PropertyInt::PhysicsState)), std::string("-1"), "word as int");
  // The status is 1 when the cloaked bit is set, not the numeric value of the bit.
  Check::equal(describe(get_int_prop(store, PropertyInt::CloakStatus)), std::string("1"), "cloaked");
}

// Several words go into one store in turn, and each result must depend on the latest word alone.
// The order of the calls matters, as each one has to undo something the previous one set.
void physics_state_word_is_rewritten_not_merged() {
  WorldObjectProperties store;
  const std::uint32_t ethereal = PhysicsState::ETHEREAL.bits();
  hydrate_from_physics_state(store, ethereal);
  Check::that(get_bool_prop(store, PropertyBool{13}), "ethereal sets bool 13");
  // `get_bool_prop` yields a plain bool, so presence is checked separately to show that false was
  // really written.
  Check::that(store.bools().contains(PropertyBool{18}) && !get_bool_prop(store, PropertyBool{18}),
              "hidden clear writes bool 18 false");
  expect_state_bools(store, ethereal, "ethereal");

  hydrate_from_physics_state(store, 0);
  Check::that(!get_bool_prop(store, PropertyBool{13}) && !get_bool_prop(store, PropertyBool{18}),
              "a later word 0 turns both false again");
  expect_state_bools(store, 0, "then 0");

  // Two bits are set together so that the next word can drop one and keep the other.
  const std::uint32_t cloaked_hidden = (PhysicsState::CLOAKED | PhysicsState::HIDDEN).bits();
  hydrate_from_physics_state(store, cloaked_hidden);
  Check::equal(describe(get_int_prop(store, PropertyInt::CloakStatus)), std::string("1"), "cloak status 1");
  hydrate_from_physics_state(store, PhysicsState::HIDDEN.bits());
  Check::equal(describe(get_int_prop(store, PropertyInt::CloakStatus)), std::string("0"), "cloak status back to 0");
  // 16384 is 0x4000, the HIDDEN bit alone. Had the words been merged, the cloaked bit would still
  // be in the number.
  Check::equal(describe(get_int_prop(store, PropertyInt::PhysicsState)), std::string("16384"), "word replaced");
}

// Unlike the physics state, this flag word can turn a boolean on but does not write false for a
// clear bit. The first half tests each bit alone, the second tests clear and unlisted bits against
// values already stored.
void flag_word_only_sets_true() {
  struct Case {
    std::uint32_t bit;
    std::uint32_t key;
  };
  // Each row pairs a flag bit with the number of the boolean it sets. The numbers follow no
  // formula, so the mapping has to be spelled out.
  const Case table[] = {{0x2, 22},       {0x4, 1},        {0x10, 19},       {0x20, 28},
                        {0x40, 26},      {0x80, 24},      {0x200, 51},      {0x100000, 44},
                        {0x800000, 81},  {0x1000000, 91}, {0x20000000, 116}};
  for (const auto& c : table) {
    // A fresh store for each bit makes the size check meaningful: exactly one entry means that the
    // bit set its own boolean and no other.
    WorldObjectProperties store;
    protocol::PublicDescription d;
    d.flags = c.bit;
    hydrate_from_pwd(store, d);
    Check::equal(store.bools().size(), std::size_t{1}, fmt::format("bit {:#x} sets one boolean", c.bit));
    Check::that(get_bool_prop(store, PropertyBool{c.key}), fmt::format("bit {:#x} sets bool {}", c.bit, c.key));
  }

  // A clear bit leaves what the store already knew, true or false; unknown bits do nothing.
  WorldObjectProperties store;
  // One boolean starts true and the other false, so both a reset to false and a stray write of
  // true would be seen.
  store.bools().insert_or_assign(PropertyBool{1}, true);
  store.bools().insert_or_assign(PropertyBool{22}, false);
  protocol::PublicDescription d;
  // None of these four bits is in the table above, and the bits for bools 1 and 22 (0x4 and 0x2)
  // are clear.
  d.flags = 0x1 | 0x8 | 0x100 | 0x80000000;
  hydrate_from_pwd(store, d);
  Check::that(get_bool_prop(store, PropertyBool{1}), "bit 0x4 clear leaves bool 1 true");
  Check::that(store.bools().contains(PropertyBool{22}) && !get_bool_prop(store, PropertyBool{22}),
              "bit 0x2 clear leaves bool 22 false");
  Check::equal(store.bools().size(), std::size_t{2}, "unlisted bits set nothing");
}

// Gives the fields values that identify their target property, hydrates once, and then counts the
// entries of each store. The lookups catch a field landing in the wrong place, the counts catch
// one that writes something extra.
void public_description_feeds_its_properties() {
  protocol::PublicDescription d;
  d.name = "Iron Key";
  d.string_20 = "Iron Keys";
  d.items_capacity = 6;
  d.containers_capacity = 7;
  d.value = 19;
  d.item_useable = 16;
  d.use_radius = 0.25F;
  d.instance_id_26 = 26;
  d.ui_effects = 18;
  d.ammo_type = 50;
  d.combat_use = 51;
  d.structure = 92;
  d.max_structure = 91;
  // The numbers are property keys and not plausible item data, which is why the stack size of 12
  // is above its maximum of 11.
  d.stack_size = 12;
  d.max_stack_size = 11;
  d.container = 2;
  d.wielder = 3;
  d.valid_locations = 9;
  d.current_wielded_location = 10;
  d.clothing_priority = 4;
  d.target_type = 94;
  d.radar_blip_color = 95;
  d.encumbrance_val = 5;
  d.data_id_28 = 28;
  d.showable_on_radar = 133;
  // The fraction shows the conversion to an integer: 105.9 is stored as 105, where rounding would
  // give 106.
  d.item_workmanship = 105.9F;
  d.instance_id_32 = 32;
  d.data_id_30 = 30;
  d.hook_type = 151;
  d.hook_item_type = 152;
  d.data_id_50 = 50;
  d.material_type = 131;
  d.data_id_52 = 52;
  // The largest unsigned value does not fit a signed integer as a number; its bits are kept, so it
  // reads back as -1.
  d.shared_cooldown = 0xFFFFFFFF;
  d.cooldown_duration = 167.5;
  d.instance_id_44 = 44;

  WorldObjectProperties store;
  hydrate_from_pwd(store, d);
  // Most integer fields were given their own property number as value, so each key reads back
  // as itself; the exceptions are listed with their values.
  for (const std::uint32_t key : {6U, 7U, 19U, 16U, 18U, 50U, 51U, 92U, 91U, 12U, 11U, 9U, 10U, 4U, 94U, 95U, 5U,
                                  133U, 151U, 152U, 131U}) {
    Check::equal(describe(get_int_prop(store, PropertyInt{key})), fmt::format("{}", key), fmt::format("int {}", key));
  }
  Check::equal(describe(get_int_prop(store, PropertyInt::ItemWorkmanship)), std::string("105"),
               "workmanship truncated");
  Check::equal(describe(get_int_prop(store, PropertyInt::SharedCooldown)), std::string("-1"),
               "u32 stored as the int's bits");
  // The 21 keys of the loop plus workmanship and shared cooldown make 23. A new integer field in
  // this scenario needs a new key and a new count.
  Check::equal(store.ints().size(), std::size_t{23}, "23 ints");
  // Key 50 was also checked among the integers. The stores are separate, so the same number names
  // a different property in each.
  for (const std::uint32_t key : {28U, 30U, 50U, 52U}) {
    Check::equal(describe(get_data_prop(store, PropertyDataId{key})), fmt::format("{}", key),
                 fmt::format("data id {}", key));
  }
  Check::equal(store.data_ids().size(), std::size_t{4}, "4 data ids");
  for (const std::uint32_t key : {26U, 2U, 3U, 32U, 44U}) {
    // Instance ids are described as eight hex digits, so key 26 is expected as 0x0000001A.
    Check::equal(describe(get_instance_prop(store, PropertyInstanceId{key})), fmt::format("0x{:08X}", key),
                 fmt::format("instance id {}", key));
  }
  Check::equal(store.instance_ids().size(), std::size_t{5}, "5 instance ids");
  // 0.25 and 167.5 are exact in binary, so comparing with == is reliable after the float is
  // widened to double.
  Check::that(get_float_prop(store, PropertyFloat::UseRadius) == 0.25, "use radius");
  Check::that(get_float_prop(store, PropertyFloat::CooldownDuration) == 167.5, "cooldown duration");
  Check::equal(store.floats().size(), std::size_t{2}, "2 floats");
  Check::equal(describe(get_string_prop(store, PropertyString::Name)), std::string("Iron Key"), "name");
  Check::equal(describe(get_string_prop(store, PropertyString{20})), std::string("Iron Keys"), "string 20");
  Check::that(store.bools().empty() && store.int64s().empty(), "no booleans from flag word 0, no 64-bit ints");

  // Absent fields change nothing; present ones replace.
  protocol::PublicDescription later;
  // Only the value is set, so this second pass over the filled store shows that an absent field is
  // skipped and not written as zero.
  later.value = 500;
  hydrate_from_pwd(store, later);
  Check::equal(describe(get_int_prop(store, PropertyInt::Value)), std::string("500"), "value replaced");
  Check::equal(describe(get_int_prop(store, PropertyInt::StackSize)), std::string("12"), "stack size kept");
}

// Converting a float outside the integer's range, or NaN, is undefined in C++, so the range has to
// be dealt with before the cast. These cases fix the result for both sides of the range, the
// infinities and NaN.
void workmanship_truncates_toward_zero_and_saturates() {
  struct Case {
    float workmanship;
    const char* stored;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // -2.5 gives -2, where rounding down would give -3. 3e9 is above 2147483647 and stops there.
  // 2147483520 is the largest float below 2^31, so it must pass through unchanged and not be
  // caught by the limit.
  const Case cases[] = {{7.9F, "7"},           {-2.5F, "-2"},          {0.99F, "0"},
                        {nan, "0"},            {3e9F, "2147483647"},  {-3e9F, "-2147483648"},
                        {inf, "2147483647"},   {-inf, "-2147483648"}, {2147483520.0F, "2147483520"}};
  for (const auto& c : cases) {
    WorldObjectProperties store;
    protocol::PublicDescription d;
    d.item_workmanship = c.workmanship;
    hydrate_from_pwd(store, d);
    Check::equal(describe(get_int_prop(store, PropertyInt::ItemWorkmanship)), std::string(c.stored),
                 fmt::format("workmanship {}", c.workmanship));
  }
}

// Fills all three parts of one description and gives the public and physics parts different values
// for two shared properties, so the result shows which part was applied last.
void description_hydrates_public_then_state_then_physics() {
  auto d = protocol::ObjectDescriptionData::with_guid(common::Guid{0x80000077});
  d.physics_state = PhysicsState::HIDDEN;
  // Competes with the physics description's wielder, 0x50000002, for the same property.
  d.public_description.wielder = 0x50000001;
  d.physics_description.motion_table_id = 0x09000002;
  d.physics_description.data_id_3 = 0x20000003;
  d.physics_description.data_id_22 = 0x34000004;
  d.physics_description.setup_model_id = 0x02000005;
  d.physics_description.wielder = 0x50000002;
  d.physics_description.parent_location = 1;
  d.physics_description.default_scale = 0.8F;
  d.physics_description.friction = 0.5F;
  d.physics_description.elasticity = 0.05F;
  d.physics_description.translucency = 0.25F;
  d.physics_description.data_id_30 = 0x33000006;
  d.physics_description.physics_script_intensity = 0.75F;
  // Competes with 0x33000006 in the physics description. It is assigned later here, but the order
  // of these assignments has no effect; the order inside the hydration decides.
  d.public_description.data_id_30 = 0x33000001;

  WorldObjectProperties store;
  hydrate_from_odd(store, d);
  // The physics description runs last: where both name a property, its value wins.
  Check::equal(describe(get_instance_prop(store, PropertyInstanceId::Wielder)), std::string("0x50000002"),
               "wielder from the physics description");
  Check::equal(describe(get_data_prop(store, PropertyDataId{30})), fmt::format("{}", 0x33000006),
               "data id 30 from the physics description");
  // Each pair is a data id key and the value expected under it: the motion table goes to key 2 and
  // the setup model to key 1, while 3 and 22 match their field names.
  const std::pair<std::uint32_t, std::uint32_t> dids[] = {
      {2, 0x09000002}, {3, 0x20000003}, {22, 0x34000004}, {1, 0x02000005}};
  for (const auto& [key, value] : dids) {
    Check::equal(describe(get_data_prop(store, PropertyDataId{key})), fmt::format("{}", value),
                 fmt::format("data id {}", key));
  }
  Check::equal(describe(get_int_prop(store, PropertyInt::ParentLocation)), std::string("1"), "parent location");
  const std::pair<PropertyFloat, float> floats[] = {{PropertyFloat::DefaultScale, 0.8F},
                                                    {PropertyFloat::Friction, 0.5F},
                                                    {PropertyFloat::Elasticity, 0.05F},
                                                    {PropertyFloat::Translucency, 0.25F},
                                                    {PropertyFloat::PhysicsScriptIntensity, 0.75F}};
  for (const auto& [key, value] : floats) {
    // The expected side is the float widened to double, not a double literal: 0.8F widened differs
    // from 0.8, so comparing with the literal would fail.
    Check::that(get_float_prop(store, key) == static_cast<double>(value),
                fmt::format("{} widened from {}", key, value));
  }
  // The public flags were not set in this scenario, so bool 18 comes from the separate physics
  // state word.
  Check::that(get_bool_prop(store, PropertyBool{18}), "hidden from the physics state");
  Check::equal(describe(get_int_prop(store, PropertyInt::PhysicsState)), std::string("16384"), "state word");
}

}  // namespace

// Adds the scenarios to the caller's list without clearing it. The text before the slash groups
// them, and the rest repeats the function name, so a rename has to be made in both places.
void register_hydration_scenarios(std::vector<Scenario>& out) {
  out.push_back({"hydration/physics_state_zero_writes_every_property", physics_state_zero_writes_every_property});
  out.push_back({"hydration/physics_state_word_is_rewritten_not_merged", physics_state_word_is_rewritten_not_merged});
  out.push_back({"hydration/flag_word_only_sets_true", flag_word_only_sets_true});
  out.push_back({"hydration/public_description_feeds_its_properties", public_description_feeds_its_properties});
  out.push_back({"hydration/workmanship_truncates_toward_zero_and_saturates",
                 workmanship_truncates_toward_zero_and_saturates});
  out.push_back({"hydration/description_hydrates_public_then_state_then_physics",
                 description_hydrates_public_then_state_then_physics});
}

}  // namespace sorrelwick::scenarios
