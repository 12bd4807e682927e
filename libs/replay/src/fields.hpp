// SPDX-License-Identifier: MIT
#pragma once

// The field descriptions behind the replay format: for every record that travels in a line, the
// JSON name and the member of each field, in declaration order. The writer and the reader both
// walk these lists, so the two cannot drift apart and a new field needs one entry here.
//
// `Fields<T>::each(s, f)` calls `f(name, member)` for every field of `s` (const or not), and
// `Fields<T>::at(s, i, f)` for field number `i` alone (false when there is none). The name is a
// `FieldName`, which reads as the name's `std::string_view`.
// Records that carry one payload struct forward to it (`ObjectCreate` is written as the fields of
// its description), so the lines stay flat and use the payload's field names.

#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/common/property_update.hpp"
#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/replay/format.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/identify/appraisal_data.hpp"

// Internal to the library: kept out of a shared build's exports.
#pragma GCC visibility push(hidden)
namespace sorrelwick::replay::detail {

// Turns a list of member names into compile-time code that visits those members one by one. The
// macros below expand each list into a specialisation of this template with a count, an `each` and
// an `at`. Forwarding records borrow all three from their payload, and the property store has a
// specialisation written by hand. `kind_label` and `AlternativeName` supply the text that tells a
// line's reader which type to walk. The primary template has no body, so a type without a
// description cannot be walked. List order is part of the contract: it fixes the index of a field
// and the order of the visits.
template <typename T>
struct Fields;

/// A field's JSON name, and the text that starts the field after another one in an object
/// (`,"name":`), which the writer appends whole.
struct FieldName {
  // Both views are non-owning. Built by SW_RP_FIELD_NAME they point at string literals, so a
  // FieldName can be copied and kept freely; one built from a temporary string would dangle.
  std::string_view name;
  // Must begin with exactly one comma, because `first()` drops one character without looking at
  // it: `,"guid":` becomes `"guid":`. One stored text thus serves both positions in an object.
  std::string_view after_comma;  // `,"name":`

  // The implicit conversion lets one walk serve two sorts of callback: one that takes a
  // `std::string_view`, as the reader's do, gets the bare name, and one that takes a FieldName
  // also gets the prepared text.
  constexpr operator std::string_view() const noexcept { return name; }  // NOLINT: a name reads as one
  /// `"name":`, the field's start when it comes first.
  [[nodiscard]] constexpr std::string_view first() const noexcept { return after_comma.substr(1); }
};

// True for a record with a `Fields` specialisation, const or not. For other types `Fields<T>` is
// incomplete, which makes the requirement fail quietly, so the concept can be tested in a
// static_assert or `if constexpr` without a hard error.
template <typename T>
concept Described = requires { Fields<std::remove_const_t<T>>::kDescribed; };

// A for-each over macro arguments (C++20 __VA_OPT__): SW_RP_FOR_EACH(M, a, b, c) is M(a) M(b) M(c).
#define SW_RP_PARENS ()
// The nesting sets how long a list may be. Each level scans its arguments four times, so there are
// 4 * 4 * 4 = 64 uses of SW_RP_EXPAND1 alone, and every scan releases one more step of the loop.
// That covers the 64 fields allowed by kMaxFields; raising that limit means checking this depth
// too. A list beyond the depth leaves an unexpanded macro name behind and does not compile.
#define SW_RP_EXPAND(...) SW_RP_EXPAND3(SW_RP_EXPAND3(SW_RP_EXPAND3(SW_RP_EXPAND3(__VA_ARGS__))))
#define SW_RP_EXPAND3(...) SW_RP_EXPAND2(SW_RP_EXPAND2(SW_RP_EXPAND2(SW_RP_EXPAND2(__VA_ARGS__))))
#define SW_RP_EXPAND2(...) SW_RP_EXPAND1(SW_RP_EXPAND1(SW_RP_EXPAND1(SW_RP_EXPAND1(__VA_ARGS__))))
#define SW_RP_EXPAND1(...) __VA_ARGS__
// __VA_OPT__ makes an empty list expand to nothing, where a plain call would still apply the macro
// once to an empty argument.
#define SW_RP_FOR_EACH(macro, ...) __VA_OPT__(SW_RP_EXPAND(SW_RP_FOR_EACH_STEP(macro, __VA_ARGS__)))
// Handles one argument and leaves the rest for a later scan. SW_RP_FOR_EACH_AGAIN is not followed
// by a literal `(` here, only by SW_RP_PARENS, so it is not called in this scan; the next scan
// sees the parentheses and starts another step. The inner __VA_OPT__ ends the loop after the last
// argument.
#define SW_RP_FOR_EACH_STEP(macro, a1, ...) macro(a1) __VA_OPT__(SW_RP_FOR_EACH_AGAIN SW_RP_PARENS(macro, __VA_ARGS__))
// Names the step without calling it. A macro is not expanded again inside its own expansion, so a
// direct call from SW_RP_FOR_EACH_STEP to itself would stay in the output as plain text.
#define SW_RP_FOR_EACH_AGAIN() SW_RP_FOR_EACH_STEP

// For `guid` this builds the texts `guid` and `,"guid":`, joined by the compiler from adjacent
// literals. Nothing is escaped, which holds because a member name contains no quote or backslash.
// The type is fully qualified so that the macro also works outside this namespace.
#define SW_RP_FIELD_NAME(name) ::sorrelwick::replay::detail::FieldName{#name, ",\"" #name "\":"}
// Relies on the enclosing function calling its record `s` and its callback `f`. Renaming either
// parameter in SW_RP_STRUCT breaks this macro and SW_RP_FIELD_AT.
#define SW_RP_FIELD(name) f(SW_RP_FIELD_NAME(name), s.name);
// One link of a chain of tests that shares the counter `i` with the links before it. For Vector3
// and index 1, the link for `x` compares 0 and leaves `i` at 1, then the link for `y` matches,
// calls `f` and returns true. An index past the last field falls through to the `return false`
// after the chain.
#define SW_RP_FIELD_AT(name)            \
  if (i++ == index) {                   \
    f(SW_RP_FIELD_NAME(name), s.name);  \
    return true;                        \
  }
// Ignores its argument and adds one, so the list `x, y, z` turns the count into `0 +1 +1 +1`,
// which is 3.
#define SW_RP_COUNT_ONE(name) +1

/// `Fields<T>::kCount` is the number of fields `each` visits: the reader tracks the fields a line
/// has given in one 64-bit mask, so no record may have more than 64.
inline constexpr std::size_t kMaxFields = 64;

/// Describes a record by its members: the JSON names are the member names.
#define SW_RP_STRUCT(Type, ...)                                \
  template <>                                                  \
  struct Fields<Type> {                                        \
    static constexpr bool kDescribed = true;                   \
    static constexpr std::size_t kCount =                      \
        0 SW_RP_FOR_EACH(SW_RP_COUNT_ONE, __VA_ARGS__);        \
    static_assert(kCount <= kMaxFields, "too many fields");    \
    template <typename S, typename F>                          \
    static void each(S& s, F&& f) {                            \
      SW_RP_FOR_EACH(SW_RP_FIELD, __VA_ARGS__)                 \
    }                                                          \
    template <typename S, typename F>                          \
    static bool at(S& s, std::size_t index, F&& f) {           \
      std::size_t i = 0;                                       \
      SW_RP_FOR_EACH(SW_RP_FIELD_AT, __VA_ARGS__)              \
      return false;                                            \
    }                                                          \
  };

/// A record without fields.
#define SW_RP_EMPTY(Type)                      \
  template <>                                  \
  struct Fields<Type> {                        \
    static constexpr bool kDescribed = true;   \
    static constexpr std::size_t kCount = 0;   \
    template <typename S, typename F>          \
    static void each(S&, F&&) {}               \
    template <typename S, typename F>          \
    static bool at(S&, std::size_t, F&&) {     \
      return false;                            \
    }                                          \
  };

/// A record written as the fields of its one payload member.
#define SW_RP_FORWARD(Type, member)                                                  \
  template <>                                                                        \
  struct Fields<Type> {                                                              \
    static constexpr bool kDescribed = true;                                         \
    static constexpr std::size_t kCount =                                            \
        Fields<std::remove_cvref_t<decltype(std::declval<Type&>().member)>>::kCount; \
    template <typename S, typename F>                                                \
    static void each(S& s, F&& f) {                                                  \
      Fields<std::remove_cvref_t<decltype(s.member)>>::each(s.member, f);             \
    }                                                                                \
    template <typename S, typename F>                                                \
    static bool at(S& s, std::size_t index, F&& f) {                                 \
      return Fields<std::remove_cvref_t<decltype(s.member)>>::at(s.member, index, f); \
    }                                                                                \
  };

// ---- Shared records -----------------------------------------------------------------------

SW_RP_STRUCT(common::Vector3, x, y, z)
SW_RP_STRUCT(common::Quaternion, w, x, y, z)
SW_RP_STRUCT(common::WorldPosition, landblock_id, coords, rotation)
// The one control line with a record.
SW_RP_STRUCT(SeedPlayer, guid, name, position)
// The property store's seven sections, each reached through its accessor: `f` gets a view of it.
template <>
struct Fields<common::WorldObjectProperties> {
  // Only the presence of this member counts: `Described` looks for the name, so a specialisation
  // written by hand must declare it as the macros do.
  static constexpr bool kDescribed = true;
  // Must equal the number of cases in `at`. `each` runs up to this count and ignores the result of
  // `at`, so a case added without raising it would be left out of every full walk, with no error.
  static constexpr std::size_t kCount = 7;
  template <typename S, typename F>
  static void each(S& s, F&& f) {
    // Goes through `at` so that the sections and their order are stated once. `f` is passed as an
    // lvalue and not forwarded, since the same callback is used seven times.
    for (std::size_t i = 0; i < kCount; ++i) {
      at(s, i, f);
    }
  }
  // The cases play the part of the declaration order in the macro lists: the number is the field's
  // index, and the name given to SW_RP_FIELD_NAME is its JSON key. Renumbering them changes the
  // order in which `each` visits the sections.
  template <typename S, typename F>
  static bool at(S& s, std::size_t index, F&& f) {
    switch (index) {
      case 0: return visit(SW_RP_FIELD_NAME(ints), s.ints(), f);
      case 1: return visit(SW_RP_FIELD_NAME(int64s), s.int64s(), f);
      case 2: return visit(SW_RP_FIELD_NAME(bools), s.bools(), f);
      case 3: return visit(SW_RP_FIELD_NAME(floats), s.floats(), f);
      case 4: return visit(SW_RP_FIELD_NAME(strings), s.strings(), f);
      case 5: return visit(SW_RP_FIELD_NAME(data_ids), s.data_ids(), f);
      case 6: return visit(SW_RP_FIELD_NAME(instance_ids), s.instance_ids(), f);
      // An index past the last section calls nothing and reports false, the same answer the
      // macro-built `at` gives.
      default: return false;
    }
  }

 private:
  // Takes the view by value to give it a name for the length of the call. Callbacks take the
  // member as `auto&`, which cannot bind to a temporary, so an accessor's returned view could not
  // be passed to them directly. The view is gone when `visit` returns, so a callback must not keep
  // its address.
  template <typename View, typename F>
  static bool visit(const FieldName& name, View view, F& f) {
    f(name, view);
    // Always true, so that each case of `at` can call the callback and report the hit in a single
    // return statement.
    return true;
  }
};

// ---- Movement ----------------------------------------------------------------------------

SW_RP_STRUCT(protocol::MotionItem, speed, command, packed_sequence)
SW_RP_STRUCT(protocol::InterpretedMotionState, flags, current_style, forward_command, sidestep_command, turn_command,
             forward_speed, sidestep_speed, turn_speed, commands)
SW_RP_STRUCT(protocol::MovementInvalid, state, sticky_object)
SW_RP_STRUCT(protocol::MoveToParameters, flags, values)
SW_RP_STRUCT(protocol::MoveToObject, object, origin_cell_id, origin, params, run_rate)
SW_RP_STRUCT(protocol::MoveToPosition, origin_cell_id, origin, params, run_rate)
SW_RP_STRUCT(protocol::TurnToParameters, flags, speed, desired_heading)
SW_RP_STRUCT(protocol::TurnToObject, target, desired_heading, params)
SW_RP_STRUCT(protocol::TurnToHeading, params)
SW_RP_STRUCT(protocol::MovementEventData, movement, guid, instance_sequence, movement_sequence,
             server_control_sequence, style, autonomous, trailing_value)

// ---- Object descriptions ------------------------------------------------------------------

SW_RP_STRUCT(protocol::PublicDescription, flags, name, string_20, items_capacity, containers_capacity, value,
             item_useable, use_radius, instance_id_26, ui_effects, ammo_type, combat_use, structure, max_structure,
             stack_size, max_stack_size, container, wielder, valid_locations, current_wielded_location,
             clothing_priority, target_type, radar_blip_color, encumbrance_val, data_id_28, showable_on_radar,
             item_workmanship, instance_id_32, data_id_30, hook_type, hook_item_type, data_id_50, material_type,
             data_id_52, shared_cooldown, cooldown_duration, instance_id_44)
SW_RP_STRUCT(protocol::PhysicsDescription, motion_table_id, data_id_3, data_id_22, setup_model_id, wielder,
             parent_location, default_scale, friction, elasticity, translucency, data_id_30,
             physics_script_intensity)
SW_RP_STRUCT(protocol::ObjectDescriptionData, guid, item_type, description_flags, header_a, header_b, header_c,
             header_d, header_flag, movement_buffer, physics_parent, position, velocity, acceleration, omega,
             physics_state, sequences, public_description, physics_description)

// ---- Game event payloads ------------------------------------------------------------------

SW_RP_STRUCT(protocol::ContentsEntry, guid, container_type)
SW_RP_STRUCT(protocol::ServerMessageData, text, message_type)
SW_RP_STRUCT(protocol::Enchantment, spell_id, layer, spell_category, power_level, start_time, duration, caster,
             degrade_modifier, degrade_limit, last_time_degraded, stat_mod_type, stat_mod_key, stat_mod_value, set_id)
SW_RP_STRUCT(protocol::EnchantmentLayer, spell_id, layer)
SW_RP_STRUCT(protocol::MagicUpdateMultipleEnchantmentsEventData, enchantments)
SW_RP_STRUCT(protocol::MagicDispelMultipleEnchantmentsEventData, enchantments)
SW_RP_STRUCT(protocol::PlayerDescriptionAttribute, ranks, start, xp_spent, current)
SW_RP_STRUCT(protocol::SkillData, ranks, training, start, xp_spent)
SW_RP_STRUCT(protocol::EquipmentEntry, guid, location, priority)
SW_RP_STRUCT(protocol::PlayerDescriptionEventData, guid, name, position, properties, attributes, skills, spellbook,
             enchantments, options1, options2, spell_lists, inventory, equipment, opaque_pairs, opaque_word,
             opaque_bytes)
SW_RP_STRUCT(protocol::WeaponProfile, damage_type, speed, skill, damage, variance, offense, other_values, other_word)
SW_RP_STRUCT(protocol::CreatureProfile, values, group, further_values)
SW_RP_STRUCT(protocol::IdentifyObjectResponseEventData, guid, success, flags, properties, weapon_profile,
             creature_profile, float_profile, extra_profile_a, extra_profile_b, spell_ids, pair_0200, pair_0800,
             pair_0400)
SW_RP_STRUCT(protocol::FellowshipMemberRecord, name, guid, values, flag)
SW_RP_STRUCT(protocol::FellowshipLockEntry, name, values)
SW_RP_STRUCT(protocol::FellowshipFullUpdateEventData, name, members, departed_members, lock_entries, leader,
             fellowship_flags)
SW_RP_STRUCT(protocol::FellowshipUpdateFellowEventData, member)
SW_RP_STRUCT(protocol::VendorItemRecord, guid, second_value, description, supply)
SW_RP_STRUCT(protocol::ApproachVendorEventData, vendor, text, terms, items)
SW_RP_STRUCT(protocol::BookPageRecord, first_text, second_text, page_text, value_a, value_b, flag_a, flag_b)
SW_RP_STRUCT(protocol::BookDataResponseEventData, guid, pages, first_text, second_text, value_a, value_b, value_c,
             value_d)
SW_RP_STRUCT(protocol::BookPageDataResponseEventData, guid, page_index, page)

// ---- Game messages ------------------------------------------------------------------------

namespace gm = protocol::game_messages;
namespace ge = protocol::game_events;

// The two scopes make two unrelated types, and a full specialisation covers just one, so the list
// is expanded once for each. The type goes through as a single macro argument because it has no
// comma outside parentheses; a template with two arguments would be split at the comma.
#define SW_RP_SCOPED(Template, ...)                              \
  SW_RP_STRUCT(gm::Template<protocol::UpdateScope::Private>, __VA_ARGS__) \
  SW_RP_STRUCT(gm::Template<protocol::UpdateScope::Public>, __VA_ARGS__)

// The order of entries matters from here on. A forwarding record reads `kCount` from its payload's
// description while its own is being defined, so the payload must be described above it:
// `ObjectDescriptionData` before `ObjectCreate`, `MovementEventData` before `UpdateMotion`. A
// payload described further down would be an incomplete type at that point.
SW_RP_SCOPED(UpdateAttributeOf, object, attribute, ranks, start, xp_spent)
SW_RP_SCOPED(UpdateSkillOf, object, skill, data)
SW_RP_SCOPED(UpdateVitalOf, object, vital, ranks, start, xp_spent, current)
SW_RP_STRUCT(gm::PrivateUpdateVitalCurrent, vital, current)
SW_RP_FORWARD(gm::ObjectCreate, description)
SW_RP_STRUCT(gm::ObjectDelete, guid)
SW_RP_STRUCT(gm::UpdatePosition, velocity, placement, flags, position, instance_sequence, position_sequence,
             teleport_sequence, force_position_sequence, guid)
SW_RP_STRUCT(gm::PrivateUpdatePosition, key, position)
SW_RP_STRUCT(gm::PublicUpdatePosition, object, key, position)
SW_RP_STRUCT(gm::VectorUpdate, guid, velocity, omega, instance_sequence, vector_sequence)
SW_RP_FORWARD(gm::UpdateMotion, movement)
SW_RP_STRUCT(gm::PlayerTeleport, teleport_sequence)
SW_RP_STRUCT(gm::AutonomousPosition, position, guid, instance_sequence, server_control_sequence, teleport_sequence,
             force_position_sequence)
SW_RP_SCOPED(UpdatePropertyIntOf, object, key, value)
SW_RP_SCOPED(UpdatePropertyInt64Of, object, key, value)
SW_RP_SCOPED(UpdatePropertyBoolOf, object, key, value)
SW_RP_SCOPED(UpdatePropertyFloatOf, object, key, value)
SW_RP_STRUCT(gm::UpdatePropertyString, object, key, value)
SW_RP_FORWARD(gm::PrivateUpdatePropertyString, update)
SW_RP_FORWARD(gm::PublicUpdatePropertyString, update)
SW_RP_SCOPED(UpdatePropertyDataIdOf, object, key, value)
SW_RP_SCOPED(UpdatePropertyInstanceIdOf, object, key, value)
SW_RP_STRUCT(gm::ParentEvent, parent, child, sequence)
SW_RP_STRUCT(gm::PickupEvent, guid, instance_sequence, position_sequence)
SW_RP_STRUCT(gm::InventoryRemoveObject, guid)
SW_RP_STRUCT(gm::SetStackSize, guid, stack_size, value)
SW_RP_STRUCT(gm::SetState, guid, physics_state, instance_sequence, state_sequence)
SW_RP_STRUCT(gm::IgnoredMessage, opcode)

// ---- Game events (the recipient travels beside these fields) -------------------------------

SW_RP_FORWARD(ge::PlayerDescription, data)
SW_RP_STRUCT(ge::ViewContents, container, items)
SW_RP_STRUCT(ge::InventoryPutObjInContainer, item, container, placement, container_type)
SW_RP_STRUCT(ge::InventoryPutObjectIn3D, item)
SW_RP_STRUCT(ge::WieldObject, item, location)
SW_RP_FORWARD(ge::MagicUpdateEnchantment, enchantment)
SW_RP_FORWARD(ge::MagicUpdateMultipleEnchantments, data)
SW_RP_FORWARD(ge::MagicRemoveEnchantment, enchantment)
SW_RP_FORWARD(ge::MagicDispelEnchantment, enchantment)
SW_RP_FORWARD(ge::MagicRemoveMultipleEnchantments, data)
SW_RP_FORWARD(ge::MagicDispelMultipleEnchantments, data)
SW_RP_STRUCT(ge::MagicPurgeEnchantments, value)
SW_RP_STRUCT(ge::MagicPurgeBadEnchantments, value)
SW_RP_STRUCT(ge::MagicAddSpell, spell_id)
SW_RP_STRUCT(ge::MagicRemoveSpell, spell_id)
SW_RP_STRUCT(ge::ErrorNotice, code)
SW_RP_FORWARD(ge::ServerMessage, data)
SW_RP_STRUCT(ge::StatusNotice, code)
SW_RP_FORWARD(ge::IdentifyObjectResponse, data)
SW_RP_STRUCT(ge::CloseGroundContainer, container)
SW_RP_STRUCT(ge::UpdateHealth, guid, health_fraction)
SW_RP_FORWARD(ge::FellowshipFullUpdate, data)
SW_RP_EMPTY(ge::FellowshipDisband)
SW_RP_FORWARD(ge::FellowshipUpdateFellow, data)
SW_RP_STRUCT(ge::FellowshipQuit, member)
SW_RP_STRUCT(ge::FellowshipDismiss, member)
SW_RP_EMPTY(ge::FellowshipNoticeOne)
SW_RP_EMPTY(ge::FellowshipNoticeTwo)
SW_RP_STRUCT(ge::RegisterTrade, initiator, partner)
SW_RP_EMPTY(ge::CloseTrade)
SW_RP_EMPTY(ge::ClearTradeAcceptance)
SW_RP_STRUCT(ge::AddToTrade, item, side)
SW_RP_STRUCT(ge::AcceptTrade, guid)
SW_RP_STRUCT(ge::DeclineTrade, guid)
SW_RP_STRUCT(ge::ResetTrade, guid)
SW_RP_STRUCT(ge::TradeFailure, item, reason)
SW_RP_FORWARD(ge::ApproachVendor, data)
SW_RP_FORWARD(ge::BookDataResponse, data)
SW_RP_FORWARD(ge::BookPageDataResponse, data)
SW_RP_STRUCT(ge::IgnoredGameEvent, event_type)

/// The "kind" of a message or game event in a line: its kind name, except for the two catch-all
/// kinds, which both call themselves "Ignored" in the model.
template <typename T>
constexpr std::string_view kind_label() {
  // The reader keeps messages and events in one table keyed by this label, and inserting a key
  // that is already there changes nothing. With a shared label "Ignored", the event would never be
  // found, and its lines would be read as the message.
  if constexpr (std::is_same_v<T, gm::IgnoredMessage>) {
    return "IgnoredMessage";
  } else if constexpr (std::is_same_v<T, ge::IgnoredGameEvent>) {
    return "IgnoredGameEvent";
  } else {
    // The type's own name is the label, so renaming a kind in the model also changes the text that
    // lines must carry.
    return T::kind_name;
  }
}

// ---- Tagged unions: written as {"<Alternative>": value} -----------------------------------

template <typename T>
struct AlternativeName;
// The text is passed beside the type because stringising the type would put its qualifier, such as
// `protocol::`, into the line. `AlternativeName` has no general definition, so reading a variant
// with an alternative missing from the list below fails to compile.
#define SW_RP_ALTERNATIVE(Type, text)                     \
  template <>                                             \
  struct AlternativeName<Type> {                          \
    static constexpr std::string_view value = text;       \
  };

// Within one variant the texts must differ, since the reader takes the first alternative whose
// text equals the key. They are matched exactly, case included, so changing one makes lines that
// carry the earlier text unreadable.
SW_RP_ALTERNATIVE(protocol::MovementInvalid, "MovementInvalid")
SW_RP_ALTERNATIVE(protocol::MoveToObject, "MoveToObject")
SW_RP_ALTERNATIVE(protocol::MoveToPosition, "MoveToPosition")
SW_RP_ALTERNATIVE(protocol::TurnToObject, "TurnToObject")
SW_RP_ALTERNATIVE(protocol::TurnToHeading, "TurnToHeading")
SW_RP_ALTERNATIVE(common::PropertyUpdate::Int, "Int")
SW_RP_ALTERNATIVE(common::PropertyUpdate::Int64, "Int64")
SW_RP_ALTERNATIVE(common::PropertyUpdate::Bool, "Bool")
SW_RP_ALTERNATIVE(common::PropertyUpdate::Float, "Float")
SW_RP_ALTERNATIVE(common::PropertyUpdate::String, "String")
SW_RP_ALTERNATIVE(common::PropertyUpdate::DataId, "DataId")
SW_RP_ALTERNATIVE(common::PropertyUpdate::InstanceId, "InstanceId")
SW_RP_ALTERNATIVE(common::PropertyUpdate::RawInt, "RawInt")
SW_RP_ALTERNATIVE(common::PropertyUpdate::RawInt64, "RawInt64")
SW_RP_ALTERNATIVE(common::PropertyUpdate::RawBool, "RawBool")
SW_RP_ALTERNATIVE(common::PropertyUpdate::RawFloat, "RawFloat")
SW_RP_ALTERNATIVE(common::PropertyUpdate::RawString, "RawString")
SW_RP_ALTERNATIVE(common::PropertyUpdate::RawDataId, "RawDataId")
SW_RP_ALTERNATIVE(common::PropertyUpdate::RawInstanceId, "RawInstanceId")

}  // namespace sorrelwick::replay::detail
#pragma GCC visibility pop
