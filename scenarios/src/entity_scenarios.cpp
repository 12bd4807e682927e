// SPDX-License-Identifier: MIT
// Scenarios of the entity model: an object description becoming an entity with its properties,
// physics state, sequences and motion snapshot; the snapshot's rules for styles, non-finite
// values and turn directives; the physics-state predicates; and events carrying entity copies.

#include <cmath>
#include <limits>
#include <optional>

#include "scenario_support.hpp"
#include "sorrelwick/protocol/movement_data.hpp"
#include "sorrelwick/world/entity/entity.hpp"
#include "sorrelwick/world/events/world_event.hpp"

namespace sorrelwick::scenarios {

namespace {

using common::Guid;
using common::PhysicsState;
using common::PropertyBool;
using common::PropertyDataId;
using common::PropertyFloat;
using common::PropertyInt;
using common::Vector3;
using common::WorldPosition;
using protocol::ByteBuffer;
using protocol::InterpretedMotionCommand;
using protocol::InterpretedMotionState;
using protocol::MotionStance;
using protocol::MovementBuffer;
using protocol::MovementInvalid;
using protocol::ObjectDescriptionData;
using support::describe;
using world::entity::Entity;
using world::entity::EntityMotionDirective;
using world::entity::EntityMotionSnapshot;
using world::entity::OrderedMotionSpeed;

// The non-finite inputs for the motion scenarios. A NaN compares unequal to everything, itself
// included, so the expected snapshots below never hold one; they leave out the field or directive
// it would have reached.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Renders a missing snapshot as its own string, so presence and contents can be compared in one
// check, and a null optional is never dereferenced.
std::string text(const std::optional<EntityMotionSnapshot>& s) {
  return s ? world::entity::to_string(*s) : std::string("no snapshot");
}

// A description of `guid` whose movement buffer is `movement` packed by the project's packer.
ObjectDescriptionData described_with(const MovementBuffer& movement, Guid guid = Guid{0x80001234}) {
  auto d = ObjectDescriptionData::with_guid(guid);
  ByteBuffer bytes;
  // The scenarios hand over packed bytes, not a ready snapshot, so each one that uses this helper
  // exercises the decoding of the buffer as well as the conversion that follows it.
  movement.pack(bytes);
  d.movement_buffer = std::move(bytes);
  return d;
}

// Builds the movement that carries an interpreted state, with `style` as the event's own style,
// separate from the optional `current_style` inside the state. The state is taken by value, so a
// caller can go on changing and reusing its copy.
MovementBuffer general(std::uint16_t style, InterpretedMotionState state) {
  // The flags are derived from the optionals that are set, so a scenario only fills in fields.
  // Without this step the flags could disagree with the fields when the state is packed.
  state.flags = state.presence_flags();
  return {0, 0, style, MovementInvalid{std::move(state), std::nullopt}};
}

// Fills a description with distinct values, applies it to a new entity and checks where each value
// ends up: in the property store, in a plain member or in the motion snapshot. Several values land
// in two places, such as the physics state, which is both a member and an int property.
void description_becomes_entity() {
  auto d = ObjectDescriptionData::with_guid(Guid{0x80001234});
  d.item_type = 0x10;
  d.description_flags = 0x14;
  d.header_a = 0x00800016;
  d.header_b = 0x1234;
  d.header_c = 7;
  d.header_d = 9;
  d.header_flag = true;
  d.position = WorldPosition{0xA9B4001C, {84.5F, 101.25F, 12.0F}, {0.70710677F, 0, 0, 0.70710677F}};
  d.velocity = Vector3{0, 1, 0};
  d.physics_state = PhysicsState::ETHEREAL | PhysicsState::GRAVITY | PhysicsState::REPORT_COLLISIONS;
  // Nine different numbers, so that two sequences swapped during the copy would show up in the
  // comparison below.
  d.sequences = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  d.public_description.flags = 0x4 | 0x10;
  d.public_description.name = "Cave Lurker";
  d.public_description.value = 250;
  d.public_description.item_useable = 1;
  d.public_description.use_radius = 2.5F;
  d.public_description.radar_blip_color = 8;
  d.physics_description.motion_table_id = 0x09000001;
  d.physics_description.setup_model_id = 0x02000A1B;
  d.physics_description.default_scale = 1.2F;
  InterpretedMotionState state;
  state.current_style = 0x3D;
  state.forward_command = 0x0007;
  state.forward_speed = 1.5F;
  state.turn_command = 0x000D;
  state.turn_speed = 0.75F;
  ByteBuffer movement;
  // The style is given twice, as the event style and as the state's `current_style`, with the same
  // value, so this scenario does not depend on which of the two wins.
  general(0x3D, state).pack(movement);
  d.movement_buffer = movement;

  // As object creation does it: name and position from the description, then the rest.
  Entity e = Entity::new_(d.guid, std::string(d.name().value_or("Unknown")), d.position.value_or(WorldPosition{}));
  // Must follow the construction, since it works on an existing entity: it fills in the
  // properties, physics state, sequences, header values and snapshot that `new_` leaves empty or
  // zero.
  e.apply_description(d);

  Check::equal(e.guid, Guid{0x80001234}, "guid");
  Check::equal(describe(e.name()), std::string("Cave Lurker"), "name");
  Check::equal(e.position, *d.position, "position from the description");
  Check::equal(describe(get_int_prop(e, PropertyInt::ItemType)), std::string("16"), "item type");
  Check::equal(describe(get_int_prop(e, PropertyInt::Value)), std::string("250"), "value");
  Check::equal(describe(get_int_prop(e, PropertyInt::ItemUseable)), std::string("1"), "useable");
  Check::equal(describe(get_int_prop(e, PropertyInt::RadarBlipColor)), std::string("8"), "radar colour");
  Check::equal(describe(get_float_prop(e, PropertyFloat::UseRadius)), std::string("2.5"), "use radius");
  // 1.2 has no exact binary form, so the float widened to double differs from the double literal
  // 1.2. The expected value therefore takes the same route, float first and then double; comparing
  // with plain 1.2 would fail.
  Check::that(get_float_prop(e, PropertyFloat::DefaultScale) == static_cast<double>(1.2F),
              "default scale widened from the float exactly");
  // Data ids are compared as decimal text: 0x09000001 is 150994945, and 0x02000A1B in the next
  // check is 33557019.
  Check::equal(describe(get_data_prop(e, PropertyDataId{2})), std::string("150994945"), "motion table (data id 2)");
  Check::equal(describe(get_data_prop(e, PropertyDataId{1})), std::string("33557019"), "setup model (data id 1)");
  Check::that(get_bool_prop(e, PropertyBool{1}) && get_bool_prop(e, PropertyBool{19}), "flag-word booleans");
  // The three flags set above combine to 0x40C, which is 1024 + 12 = 1036. The same bits are
  // checked again below on the `physics_state` member.
  Check::equal(describe(get_int_prop(e, PropertyInt::PhysicsState)), std::string("1036"), "physics-state int");
  Check::that(get_bool_prop(e, PropertyBool{13}) && get_bool_prop(e, PropertyBool{12}) &&
                  get_bool_prop(e, PropertyBool{14}),
              "ethereal, report-collisions and gravity booleans");
  // Two conditions, because a false answer alone would not show that an entry exists. The entry
  // has to be stored with the value false even though HIDDEN is not among the flags.
  Check::that(e.properties.bools().contains(PropertyBool{18}) && !get_bool_prop(e, PropertyBool{18}),
              "hidden written as false");

  Check::equal(e.physics_state.bits(), 0x40Cu, "physics state");
  Check::that(e.is_ethereal() && !e.is_collidable() && e.should_draw(), "ethereal, not collidable, drawn");
  Check::equal(e.description_flags, 0x14u, "description flags");
  Check::that(e.object_sequences == protocol::ObjectSequences{1, 2, 3, 4, 5, 6, 7, 8, 9}, "nine sequences in order");
  Check::equal(e.velocity(), Vector3{0, 1, 0}, "velocity from the description");
  Check::equal(e.acceleration(), Vector3{}, "acceleration stays zero");
  // `header_c`, `header_d` and `header_flag` are read through accessors that can also answer
  // "absent". An empty optional never equals a value, so these comparisons prove presence as well
  // as content.
  Check::that(e.header_a == 0x00800016 && e.header_b == 0x1234 && e.header_c() == 7U && e.header_d() == 9U &&
                  e.header_flag() == true,
              "header values copied");

  EntityMotionSnapshot expected;
  expected.current_style = MotionStance::NonCombat;
  expected.forward_command = 0x0007;
  expected.turn_command = 0x000D;
  expected.forward_speed = OrderedMotionSpeed::from_f32(1.5F);
  expected.turn_speed = OrderedMotionSpeed::from_f32(0.75F);
  Check::equal(text(e.motion_snapshot), text(expected), "motion snapshot");
  // The text comparison above gives a readable difference; this one also covers anything the text
  // form might not show.
  Check::that(e.motion_snapshot == expected, "motion snapshot, compared field by field");
  // Both a forward command (7) and a turn command (0x000D) are set, so the answer 7 shows that the
  // forward one takes precedence.
  Check::equal(static_cast<int>(*e.motion_snapshot->motion_command()), 7, "motion command is the forward one");
}

void turn_to_heading_with_non_finite_heading_has_no_directive() {
  struct Case {
    float heading;
    float speed;
    bool directive;
  };
  // One finite pair, then one bad value at a time: NaN and infinity as the heading, NaN and
  // negative infinity as the speed. Either one being non-finite is enough to lose the directive.
  const Case cases[] = {
      {1.5F, 2.0F, true}, {kNan, 2.0F, false}, {kInf, 2.0F, false}, {1.5F, kNan, false}, {1.5F, -kInf, false}};
  for (const auto& c : cases) {
    // The order differs between the two sides: the movement parameters take speed before heading,
    // while the directive built below takes heading before speed. The finite case uses 1.5 and
    // 2.0, so a swap would be noticed.
    const auto d = described_with({9, 0, 0x3D, protocol::TurnToHeading{{0, c.speed, c.heading}}});
    EntityMotionSnapshot expected;
    // The style is expected in every case, because dropping the directive must not take the rest
    // of the snapshot with it.
    expected.current_style = MotionStance::NonCombat;
    if (c.directive) {
      expected.directive = EntityMotionDirective{EntityMotionDirective::TurnToHeading{
          OrderedMotionSpeed::from_f32(c.heading), OrderedMotionSpeed::from_f32(c.speed)}};
    }
    Check::equal(text(EntityMotionSnapshot::from_object_description(d)), text(expected),
                 fmt::format("heading {}, speed {}", c.heading, c.speed));
  }
  // Without a style, a dropped directive leaves nothing at all.
  const auto bare = described_with({9, 0, 0, protocol::TurnToHeading{{0, 2.0F, kNan}}});
  Check::that(!EntityMotionSnapshot::from_object_description(bare), "no style, no directive: no snapshot");
}

void turn_to_object_with_non_finite_speed_has_no_directive() {
  const Guid target{0x50000002};
  // The movement holds two headings: the object turn's own, which is the argument, and a fixed
  // 0.25 in the nested parameters. The expected directive carries the argument, so reading the
  // nested heading by mistake would fail the first check.
  const auto snapshot = [&](float heading, float speed) {
    return EntityMotionSnapshot::from_object_description(
        described_with({8, 0, 0x3E, protocol::TurnToObject{target, heading, {0, speed, 0.25F}}}));
  };
  const auto s = OrderedMotionSpeed::from_f32(1.5F);

  EntityMotionSnapshot with;
  with.current_style = MotionStance::SwordCombat;
  with.directive = EntityMotionDirective{
      EntityMotionDirective::TurnToObject{target, OrderedMotionSpeed::from_f32(3.0F), s}};
  Check::equal(text(snapshot(3.0F, 1.5F)), text(with), "finite heading and speed");

  // The object turn's own heading, when not finite, only drops that field.
  EntityMotionSnapshot no_heading = with;
  // Unlike a turn to a heading, this turn still has its target to go by, so the directive survives
  // with an empty heading.
  no_heading.directive = EntityMotionDirective{EntityMotionDirective::TurnToObject{target, std::nullopt, s}};
  Check::equal(text(snapshot(kNan, 1.5F)), text(no_heading), "NaN heading");

  // A speed that is not finite drops the directive; the style stays.
  EntityMotionSnapshot style_only;
  style_only.current_style = MotionStance::SwordCombat;
  Check::equal(text(snapshot(3.0F, kInf)), text(style_only), "infinite speed");
  Check::equal(text(snapshot(3.0F, kNan)), text(style_only), "NaN speed");
}

// Covers speeds on their own, without commands or a style, and then a mix of finite and non-finite
// speeds in one state.
void motion_speeds_become_ordered_speeds() {
  InterpretedMotionState state;
  state.forward_speed = 3.5F;
  state.turn_speed = 1.25F;
  const auto s = EntityMotionSnapshot::from_object_description(described_with(general(0, state)));
  Check::that(s.has_value(), "speeds alone make a snapshot");
  Check::that(s->forward_speed == OrderedMotionSpeed::from_f32(3.5F), "forward speed 3.5");
  Check::that(s->turn_speed == OrderedMotionSpeed::from_f32(1.25F), "turn speed 1.25");
  Check::that(!s->sidestep_speed && !s->current_style && !s->directive, "nothing else");

  // A non-finite speed drops only itself.
  state.sidestep_speed = kNan;
  // `state` is reused, so the turn speed of 1.25 from the first part is still set and has to
  // survive next to the two dropped speeds. The forward command must also stay, although its own
  // speed is lost.
  state.forward_speed = -kInf;
  state.forward_command = 0x0005;
  const auto t = EntityMotionSnapshot::from_object_description(described_with(general(0x3D, state)));
  EntityMotionSnapshot expected;
  expected.current_style = MotionStance::NonCombat;
  expected.forward_command = 0x0005;
  expected.turn_speed = OrderedMotionSpeed::from_f32(1.25F);
  Check::equal(text(t), text(expected), "NaN sidestep and infinite forward speed dropped");
}

void empty_motion_and_zero_style_yield_no_snapshot() {
  Check::that(!EntityMotionSnapshot::from_object_description(described_with(general(0, {}))),
              "empty state, style 0: no snapshot");
  // A state style of 0 is no style either, and an unknown style converts to nothing.
  InterpretedMotionState zero_style;
  // This optional is set and holds 0, unlike the empty `current_style` in the check above; both
  // have to end as "no style".
  zero_style.current_style = 0;
  Check::that(!EntityMotionSnapshot::from_object_description(described_with(general(0x4A, zero_style))),
              "state style 0 and an unknown event style: no snapshot");
  // No buffer, or one that does not decode: no snapshot.
  Check::that(!EntityMotionSnapshot::from_object_description(ObjectDescriptionData::with_guid(Guid{1})),
              "no movement buffer");
  // Starts from a valid buffer with style 0x3D, which would be enough for a snapshot, and then
  // overwrites only the first byte, the movement type. The missing snapshot is thus due to the
  // type alone.
  auto bad = described_with(general(0x3D, {}));
  (*bad.movement_buffer)[0] = 10;
  Check::that(!EntityMotionSnapshot::from_object_description(bad), "movement type 10");
}

// Checks the order in which `motion_command` picks its answer: forward, then sidestep, then turn,
// then nothing.
void dead_command_answers_dead() {
  struct Case {
    std::optional<std::uint16_t> forward, sidestep, turn;
    std::optional<std::uint16_t> command;
  };
  // The value 0x0011 gets no priority of its own. With forward 0x0007 and sidestep 0x0011 the
  // answer is 0x0007, while with sidestep 0x0011 and turn 0x000D it is 0x0011, because sidestep
  // comes before turn.
  const Case cases[] = {
      {0x0011, std::nullopt, std::nullopt, 0x0011},
      {std::nullopt, 0x0011, 0x000D, 0x0011},
      {std::nullopt, std::nullopt, 0x0011, 0x0011},
      {0x0007, 0x0011, std::nullopt, 0x0007},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    InterpretedMotionState state;
    state.forward_command = c.forward;
    state.sidestep_command = c.sidestep;
    state.turn_command = c.turn;
    // The fixed style 0x3D keeps the snapshot present in the last case too, where no command is
    // set, so "no command" can be told apart from "no snapshot".
    const auto s = EntityMotionSnapshot::from_object_description(described_with(general(0x3D, state)));
    Check::that(s.has_value(), "the style alone makes a snapshot");
    const auto command = s->motion_command();
    // The expected number is cast to the enum before formatting, so both sides go through the same
    // formatter and an absent command becomes the same word on each side.
    Check::equal(command ? fmt::format("{}", *command) : "nothing",
                 c.command ? fmt::format("{}", static_cast<InterpretedMotionCommand>(*c.command)) : "nothing",
                 fmt::format("forward {}, sidestep {}, turn {}", describe(c.forward), describe(c.sidestep),
                             describe(c.turn)));
  }
  InterpretedMotionState dead;
  dead.forward_command = 0x0011;
  const auto s = EntityMotionSnapshot::from_object_description(described_with(general(0x3D, dead)));
  // The table casts raw numbers and would pass whatever the enumerators are called; this check
  // ties the value 0x11 to the name DEAD.
  Check::that(s->motion_command() == InterpretedMotionCommand::DEAD, "0x11 is DEAD");
}

// ETHEREAL or IGNORE_COLLISIONS makes an entity not collidable, and HIDDEN, NO_DRAW or CLOAKED
// makes it not drawn. The two answers are independent: a hidden entity still collides, an ethereal
// one is still drawn, and ETHEREAL with CLOAKED loses both.
void physics_state_predicates() {
  struct Case {
    PhysicsState state;
    bool collidable;
    bool drawn;
  };
  const Case cases[] = {
      {PhysicsState::NONE, true, true},
      {PhysicsState::ETHEREAL, false, true},
      {PhysicsState::IGNORE_COLLISIONS, false, true},
      {PhysicsState::REPORT_COLLISIONS, true, true},
      {PhysicsState::HIDDEN, true, false},
      {PhysicsState::NO_DRAW, true, false},
      {PhysicsState::CLOAKED, true, false},
      {PhysicsState::ETHEREAL | PhysicsState::CLOAKED, false, false},
      {PhysicsState::GRAVITY | PhysicsState::STATIC, true, true},
  };
  for (const auto& c : cases) {
    Entity e = Entity::new_(Guid{0x80000001}, "Door", {});
    e.physics_state = c.state;
    const std::string what = c.state.to_string();
    Check::equal(e.is_collidable(), c.collidable, what + ": collidable");
    Check::equal(e.should_draw(), c.drawn, what + ": drawn");
    // From here on each predicate must mirror exactly one flag, so the expected value is read from
    // the state itself instead of from a table column.
    Check::equal(e.is_ethereal(), c.state.contains(PhysicsState::ETHEREAL), what + ": ethereal");
    Check::equal(e.ignores_collisions(), c.state.contains(PhysicsState::IGNORE_COLLISIONS), what + ": ignores");
    Check::equal(e.is_hidden(), c.state.contains(PhysicsState::HIDDEN), what + ": hidden");
    Check::equal(e.is_no_draw(), c.state.contains(PhysicsState::NO_DRAW), what + ": no draw");
    Check::equal(e.is_cloaked(), c.state.contains(PhysicsState::CLOAKED), what + ": cloaked");
  }
}

// Fixes the starting point that `apply_description` builds on: a name, a position and otherwise
// empty or zero values.
void new_entity_holds_only_its_name() {
  const WorldPosition where{0x12340001, {1, 2, 3}, {}};
  const Entity e = Entity::new_(Guid{0x80000009}, "Lever", where);
  // Together with the name check below, the count of one proves that the name is the only string
  // stored.
  Check::equal(e.properties.strings().size(), std::size_t{1}, "one string");
  Check::that(e.properties.ints().empty() && e.properties.int64s().empty() && e.properties.bools().empty() &&
                  e.properties.floats().empty() && e.properties.data_ids().empty() && e.properties.instance_ids().empty(),
              "nothing else in the store");
  Check::equal(describe(e.name()), std::string("Lever"), "name");
  Check::equal(e.position, where, "position");
  Check::that(e.velocity() == Vector3{} && e.acceleration() == Vector3{} && e.omega() == Vector3{}, "vectors zero");
  Check::that(e.physics_state.is_empty() && e.description_flags == 0 && !e.physics_parent() && !e.health_fraction() &&
                  !e.motion_snapshot && !e.book && e.appraisal == world::identify::AppraisalData{},
              "state, flags, parent, health, snapshot, book and appraisal empty");
  Check::that(e.object_sequences == protocol::ObjectSequences{}, "sequences 0");
  // The accessors report absent here, while `header_a` and `header_b` are plain numbers that start
  // at 0. After a description is applied, `header_c` and `header_d` hold a value even when it is
  // 0, as the next scenario checks.
  Check::that(!e.header_c() && !e.header_d() && !e.header_flag() && e.header_a == 0 && e.header_b == 0,
              "header values 0 or absent");
}

// Shows that applying a description is a merge for some fields and a replacement for others.
// Vectors, header flag and name are kept when the description lacks them; the physics parent and
// the motion snapshot are cleared.
void description_keeps_what_it_does_not_carry() {
  Entity e = Entity::new_(Guid{0x80000009}, "Sled", {});
  e.set_velocity({1, 2, 3});
  e.set_acceleration({0, 0, -9.8F});
  e.set_omega({0, 0, 1});
  // Set to false, not left unset, so that a kept false can be told apart from a flag that was
  // reset to absent.
  e.set_header_flag(false);
  e.set_physics_parent(Guid{0x50000001});
  InterpretedMotionState moving;
  moving.forward_command = 0x0005;
  // Gives the entity a real snapshot first; otherwise its absence after the update would prove
  // nothing.
  e.motion_snapshot = EntityMotionSnapshot::from_object_description(described_with(general(0x3D, moving)));

  auto d = ObjectDescriptionData::with_guid(Guid{0x80000009});
  // Of the three vectors only omega is carried, so one update shows both the replaced and the kept
  // case.
  d.omega = Vector3{0, 0, 2};
  e.apply_description(d);
  Check::equal(e.velocity(), Vector3{1, 2, 3}, "velocity kept");
  Check::equal(e.acceleration(), Vector3{0, 0, -9.8F}, "acceleration kept");
  Check::equal(e.omega(), Vector3{0, 0, 2}, "omega replaced");
  Check::equal(describe(e.header_flag()), std::string("false"), "header flag kept when not carried");
  Check::that(!e.physics_parent(), "physics parent replaced by the description's (none)");
  Check::that(!e.motion_snapshot, "a description without movement leaves no snapshot");
  Check::that(e.header_c() == 0U && e.header_d() == 0U, "optional header values now present");
  Check::equal(describe(e.name()), std::string("Sled"), "a description without a name keeps the name");
}

// The event must hold its own copy of the entity, so that changes made to the stored one after the
// event was queued do not alter what a reader of the event sees.
void entity_events_carry_a_copy() {
  Entity stored = Entity::new_(Guid{0x80000009}, "Chest", {0x12340001, {1, 2, 3}, {}});
  world::events::WorldEvents events;
  events.push_back(world::events::EntitySpawned{world::events::share(stored)});
  // Changes one plain member and one entry in the property store, so a copy that still shared its
  // properties with the original would be caught as well.
  stored.position.landblock_id = 0;
  stored.properties.strings().insert_or_assign(common::PropertyString::Name, "Moved Chest");
  // `std::get` throws if the event holds another kind. The reference points into `events`, so the
  // container must not be changed while `spawned` is in use.
  const auto& spawned = std::get<world::events::EntitySpawned>(events.front());
  Check::equal(spawned.entity->position.landblock_id, 0x12340001u, "the event keeps the position it was given");
  Check::equal(describe(spawned.entity->name()), std::string("Chest"), "and the name");
  Check::equal(std::string(world::events::kind_name(events.front())), std::string("EntitySpawned"), "kind");
}

}  // namespace

// The scenarios above have internal linkage, so this function is their only way out: a new one
// does not run until it is added here. Entries are appended, leaving what `out` already holds in
// place, and each name is a group, a slash and the function's name.
void register_entity_scenarios(std::vector<Scenario>& out) {
  out.push_back({"entity/description_becomes_entity", description_becomes_entity});
  out.push_back({"entity/turn_to_heading_with_non_finite_heading_has_no_directive",
                 turn_to_heading_with_non_finite_heading_has_no_directive});
  out.push_back({"entity/turn_to_object_with_non_finite_speed_has_no_directive",
                 turn_to_object_with_non_finite_speed_has_no_directive});
  out.push_back({"entity/motion_speeds_become_ordered_speeds", motion_speeds_become_ordered_speeds});
  out.push_back({"entity/empty_motion_and_zero_style_yield_no_snapshot", empty_motion_and_zero_style_yield_no_snapshot});
  out.push_back({"entity/dead_command_answers_dead", dead_command_answers_dead});
  out.push_back({"entity/physics_state_predicates", physics_state_predicates});
  out.push_back({"entity/new_entity_holds_only_its_name", new_entity_holds_only_its_name});
  out.push_back({"entity/description_keeps_what_it_does_not_carry", description_keeps_what_it_does_not_carry});
  out.push_back({"events/entity_events_carry_a_copy", entity_events_carry_a_copy});
}

}  // namespace sorrelwick::scenarios
