// SPDX-License-Identifier: MIT
#pragma once

// The field descriptions of the world events and the records they carry. Events are only
// written, never read back, so these live apart from the message descriptions.

#include "fields.hpp"
#include "sorrelwick/world/events/world_event.hpp"

// Internal to the library: kept out of a shared build's exports.
#pragma GCC visibility push(hidden)
namespace sorrelwick::replay::detail {

namespace ev = world::events;

// ---- The records world events carry (written only) ----------------------------------------

using PU = common::PropertyUpdate;
// Every alternative of the update, plain or Raw, lists the same two fields, key and value. Int and
// RawInt therefore look alike from their fields alone, and telling them apart depends on which
// alternative is held. A new alternative needs its own entry here even when its fields repeat an
// existing pair.
SW_RP_STRUCT(PU::Int, key, value)
SW_RP_STRUCT(PU::Int64, key, value)
SW_RP_STRUCT(PU::Bool, key, value)
SW_RP_STRUCT(PU::Float, key, value)
SW_RP_STRUCT(PU::String, key, value)
SW_RP_STRUCT(PU::DataId, key, value)
SW_RP_STRUCT(PU::InstanceId, key, value)
SW_RP_STRUCT(PU::RawInt, key, value)
SW_RP_STRUCT(PU::RawInt64, key, value)
SW_RP_STRUCT(PU::RawBool, key, value)
SW_RP_STRUCT(PU::RawFloat, key, value)
SW_RP_STRUCT(PU::RawString, key, value)
SW_RP_STRUCT(PU::RawDataId, key, value)
SW_RP_STRUCT(PU::RawInstanceId, key, value)

using Directive = world::entity::EntityMotionDirective;
// These are the world's directives, not the wire structures of the same names. Neither lists the
// wire flags, and the object turn has a single desired_heading where the wire form carries two,
// one of its own and one inside its parameters. The strings given to the alternatives below are
// spelled out separately from the type names, so renaming a type leaves them as they are.
SW_RP_STRUCT(Directive::TurnToHeading, desired_heading, speed)
SW_RP_STRUCT(Directive::TurnToObject, target, desired_heading, speed)
SW_RP_ALTERNATIVE(Directive::TurnToHeading, "TurnToHeading")
SW_RP_ALTERNATIVE(Directive::TurnToObject, "TurnToObject")

SW_RP_STRUCT(world::entity::EntityMotionSnapshot, current_style, forward_command, sidestep_command, turn_command,
             forward_speed, sidestep_speed, turn_speed, directive)
SW_RP_STRUCT(world::identify::AppraisalData, weapon_profile, creature_profile, float_profile, extra_profile_a,
             extra_profile_b, spell_ids, pair_0200, pair_0800, pair_0400)
SW_RP_STRUCT(world::book::BookPage, first_text, second_text, page_text, page_index, value_a, value_b, flag_a, flag_b)
SW_RP_STRUCT(world::book::BookData, pages, inscription, second_inscription, value_a, value_b, value_c, value_d, flag)
// The entity keeps its vectors and its values that may be absent behind accessors: each is
// visited as a copy, written back when the visit may have changed it.
template <>
struct Fields<world::entity::Entity> {
  using Entity = world::entity::Entity;
  static constexpr bool kDescribed = true;
  // Must equal the number of fields that each visits: 11 handed over directly plus 8 through
  // accessors makes 19. Adding or removing a visit below means changing this number by hand.
  static constexpr std::size_t kCount = 19;
  // S is deduced as Entity or const Entity, so one field list serves both a visit that only reads
  // and one that may modify. The order of the calls is the order in which the visitor sees the
  // fields, so moving a line reorders the entity wherever it is visited, as in the spawned,
  // replaced and identified events.
  template <typename S, typename F>
  static void each(S& s, F&& f) {
    // A public member is passed by reference: on a mutable entity the visitor changes it in place,
    // with no write-back step.
    f(SW_RP_FIELD_NAME(guid), s.guid);
    f(SW_RP_FIELD_NAME(position), s.position);
    f(SW_RP_FIELD_NAME(properties), s.properties);
    // The accessors are passed as member pointers whose types are deduced, so neither name may be
    // overloaded. The getter must also be a const member function, or visiting a const entity
    // would not compile.
    through(s, f, SW_RP_FIELD_NAME(velocity), &Entity::velocity, &Entity::set_velocity);
    through(s, f, SW_RP_FIELD_NAME(acceleration), &Entity::acceleration, &Entity::set_acceleration);
    through(s, f, SW_RP_FIELD_NAME(omega), &Entity::omega, &Entity::set_omega);
    f(SW_RP_FIELD_NAME(physics_state), s.physics_state);
    f(SW_RP_FIELD_NAME(description_flags), s.description_flags);
    through(s, f, SW_RP_FIELD_NAME(physics_parent), &Entity::physics_parent, &Entity::set_physics_parent);
    through(s, f, SW_RP_FIELD_NAME(health_fraction), &Entity::health_fraction, &Entity::set_health_fraction);
    f(SW_RP_FIELD_NAME(motion_snapshot), s.motion_snapshot);
    f(SW_RP_FIELD_NAME(object_sequences), s.object_sequences);
    f(SW_RP_FIELD_NAME(book), s.book);
    f(SW_RP_FIELD_NAME(appraisal), s.appraisal);
    f(SW_RP_FIELD_NAME(header_a), s.header_a);
    f(SW_RP_FIELD_NAME(header_b), s.header_b);
    // The header values are split between the two routes: header_a and header_b are plain members,
    // while these last three go through accessors. They are still visited in one run, so the route
    // does not show in the field order.
    through(s, f, SW_RP_FIELD_NAME(header_c), &Entity::header_c, &Entity::set_header_c);
    through(s, f, SW_RP_FIELD_NAME(header_d), &Entity::header_d, &Entity::set_header_d);
    through(s, f, SW_RP_FIELD_NAME(header_flag), &Entity::header_flag, &Entity::set_header_flag);
  }

 private:
  // Visits one accessor-backed field in three steps: get a copy, show it to the visitor, set it
  // back if the entity is mutable.
  template <typename S, typename F, typename Get, typename Set>
  static void through(S& s, F& f, const FieldName& name, Get get, Set set) {
    // Plain auto drops const and references, so this is a separate, modifiable object even if the
    // getter returns a const reference. The parentheses are required because a call binds tighter
    // than the member-pointer operator.
    auto value = (s.*get)();
    // The visitor receives a local that ends with this call, so it must not keep a reference or
    // pointer to it.
    f(name, value);
    // For a const entity the setter call is discarded at compile time; an ordinary if would still
    // have to compile it and would fail. For a mutable one the setter runs after every visit, even
    // when the visitor left the value unchanged.
    if constexpr (!std::is_const_v<S>) {
      (s.*set)(value);
    }
  }
};
// The records come before the events that carry them. PlayerInfoData and DerivedStatsData both
// list attributes, vitals, skills, resistances, armor and vitae, so a change to one of those
// shared parts has to be considered for both. The names are member names, so renaming a member
// means editing its entry too.
SW_RP_STRUCT(world::player::AttributeRecord, next_level_xp, attribute, ranks, start, xp_spent, base, current)
SW_RP_STRUCT(world::player::VitalRecord, next_level_xp, vital, ranks, start, xp_spent, base_max, current_max, current)
SW_RP_STRUCT(world::player::SkillRecord, next_level_xp, training, skill, ranks, start, xp_spent, base, current,
             trained_cost, specialized_cost)
SW_RP_STRUCT(world::player::Resistances, slash, pierce, bludgeon, fire, cold, acid, electric, nether)
SW_RP_STRUCT(world::player::DerivedStatsData, attributes, vitals, skills, resistances, armor, vitae)
SW_RP_STRUCT(world::player::LevelInfo, total_xp, unassigned_xp, property_int64_6, next_level_total_xp, xp_into_level,
             xp_for_next_level, level, skill_credits)
SW_RP_STRUCT(world::player::PlayerInfoData, entity, attributes, vitals, skills, enchantments, spell_ids, level_info,
             resistances, armor, vitae, inventory, equipped)
SW_RP_STRUCT(world::state::FellowshipMemberState, name, guid, values, flag)
SW_RP_STRUCT(world::state::FellowshipDepartedMemberState, first, second)
SW_RP_STRUCT(world::state::FellowshipLockEntryState, name, values)
SW_RP_STRUCT(world::state::FellowshipState, name, members, departed_members, lock_entries, leader_guid,
             fellowship_flags)
SW_RP_STRUCT(world::state::FellowshipActivityNotice, kind, name)
SW_RP_STRUCT(world::state::TradeSideState, items, guid, accepted)
SW_RP_STRUCT(world::state::TradeState, self_side, partner_side, partner_guid, initiator_guid)
SW_RP_STRUCT(world::vendor::CoreVendorItem, guid, second_value, properties, supply, appraisal)
SW_RP_STRUCT(world::vendor::VendorState, text, items, terms)

// ---- World events --------------------------------------------------------------------------

SW_RP_STRUCT(ev::EntitySpawned, entity)
SW_RP_STRUCT(ev::EntityReplaced, entity)
SW_RP_STRUCT(ev::EntityHealthUpdated, guid, health_fraction)
SW_RP_STRUCT(ev::EntityBookUpdated, guid, book)
SW_RP_STRUCT(ev::EntityMoved, guid, pos)
SW_RP_STRUCT(ev::EntityIdentified, entity)
SW_RP_STRUCT(ev::EntityVectorUpdated, guid, velocity, omega)
SW_RP_STRUCT(ev::EntityMotionUpdated, guid, snapshot)
SW_RP_STRUCT(ev::RuntimeBodyChanged, body_id)
SW_RP_STRUCT(ev::RuntimeBodyRemoved, body_id)
SW_RP_STRUCT(ev::RuntimeBodiesReset, cause)
SW_RP_STRUCT(ev::EntityDespawned, guid)
SW_RP_STRUCT(ev::PropertiesUpdated, guid, updates)
SW_RP_STRUCT(ev::PlayerInfo, info)
SW_RP_STRUCT(ev::PlayerGroundedUpdated, grounded)
SW_RP_STRUCT(ev::SelfServerPositionAccepted, teleport_sequence, force_position_sequence)
SW_RP_STRUCT(ev::SelfAutonomousPosition, teleport_sequence, force_position_sequence, server_control_sequence)
SW_RP_STRUCT(ev::SpellLearned, spell_ids, spell_name, spell_id)
SW_RP_STRUCT(ev::SpellForgotten, spell_ids, spell_id)
SW_RP_STRUCT(ev::CombatModeUpdated, mode)
SW_RP_STRUCT(ev::TeleportStarted, sequence)
SW_RP_STRUCT(ev::EntityStateUpdated, guid, physics_state)
SW_RP_STRUCT(ev::DoorStateChanged, guid, state)
SW_RP_STRUCT(ev::EntityVisibilityChanged, guid, visible)
SW_RP_STRUCT(ev::SelfServerControlledMotion, movement)
SW_RP_STRUCT(ev::ForcedReposition, guid, pos, sequence)
SW_RP_STRUCT(ev::ErrorNoticeReceived, code)
SW_RP_STRUCT(ev::ServerMessageReceived, text, message_type)
SW_RP_STRUCT(ev::StatusNoticeReceived, code)
SW_RP_STRUCT(ev::ContainerOpened, container)
SW_RP_STRUCT(ev::ContainerClosed, container)
SW_RP_STRUCT(ev::AttributeUpdated, record)
SW_RP_STRUCT(ev::VitalUpdated, record)
SW_RP_STRUCT(ev::SkillUpdated, record)
SW_RP_STRUCT(ev::PlayerEnchantmentsUpdated, enchantments)
SW_RP_STRUCT(ev::DerivedStatsUpdated, stats)
SW_RP_STRUCT(ev::LevelInfoUpdated, level_info)
SW_RP_STRUCT(ev::FellowshipStateUpdated, fellowship)
SW_RP_STRUCT(ev::FellowshipActivity, notice)
SW_RP_STRUCT(ev::TradeStateUpdated, trade)
SW_RP_STRUCT(ev::VendorStateUpdated, state)
SW_RP_STRUCT(ev::VendorItemIdentified, item)

}  // namespace sorrelwick::replay::detail
#pragma GCC visibility pop
