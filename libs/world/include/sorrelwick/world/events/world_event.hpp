// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// `WorldEvent`: the world's only output. Every change a message, a tick or a host call makes is
/// appended to a caller-owned list as one or more events, in the order the changes happen; the
/// world never removes or reorders events already in the list (the one in-place edit is routing
/// filling in `SpellLearned::spell_name`).
///
/// Events are self-contained values: entity-bearing events carry a copy, never a reference into
/// the store. Large copies (entities, books, movement data, spell lists) live in their own
/// immutable allocation (`std::shared_ptr<const T>`), so copying an event is cheap and the
/// variant stays small. Where such a payload is optional, a null pointer means absent. Equality
/// compares the pointed-to values, not the pointers.
///
/// Adding a kind: declare its struct below (payload fields in order, `kind_name`, equality) and
/// append its name to the `WorldEvent` list in fwd.hpp. Keep it within the size budget checked at
/// the bottom; box anything bigger.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/physics_state.hpp"
#include "sorrelwick/common/position.hpp"
#include "sorrelwick/common/property_update.hpp"
#include "sorrelwick/common/vector3.hpp"
#include "sorrelwick/protocol/movement_event.hpp"
#include "sorrelwick/world/book/book_data.hpp"
#include "sorrelwick/world/entity/entity.hpp"
#include "sorrelwick/world/events/fwd.hpp"
#include "sorrelwick/world/entity/motion_snapshot.hpp"
#include "sorrelwick/world/magic/enchantment.hpp"
#include "sorrelwick/world/player/derived_stats_data.hpp"
#include "sorrelwick/world/player/player_info.hpp"
#include "sorrelwick/world/player/stat_records.hpp"
#include "sorrelwick/world/spatial/body_id.hpp"
#include "sorrelwick/world/state/fellowship_state.hpp"
#include "sorrelwick/world/state/trade_state.hpp"
#include "sorrelwick/world/vendor/vendor_state.hpp"

namespace sorrelwick::world::events {

/// Two shared payloads are equal when both are absent or both hold equal values.
template <typename T>
[[nodiscard]] bool same_payload(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
  if (a == b) {
    return true;
  }
  return a && b && *a == *b;
}

/// A shared immutable copy of `value`, for an event payload.
template <typename T>
[[nodiscard]] std::shared_ptr<const std::remove_cvref_t<T>> share(T&& value) {
  return std::make_shared<const std::remove_cvref_t<T>>(std::forward<T>(value));
}

/// The state a door is in after a physics-state change.
enum class DoorState : std::uint8_t { Open, Closed };

// ---- Entities -----------------------------------------------------------------------------

/// An object was stored for a guid the world did not hold.
struct EntitySpawned {
  static constexpr std::string_view kind_name = "EntitySpawned";
  std::shared_ptr<const entity::Entity> entity;
  friend bool operator==(const EntitySpawned& a, const EntitySpawned& b) { return same_payload(a.entity, b.entity); }
};
/// An object was stored over an existing one of the same guid.
struct EntityReplaced {
  static constexpr std::string_view kind_name = "EntityReplaced";
  std::shared_ptr<const entity::Entity> entity;
  friend bool operator==(const EntityReplaced& a, const EntityReplaced& b) { return same_payload(a.entity, b.entity); }
};
struct EntityHealthUpdated {
  static constexpr std::string_view kind_name = "EntityHealthUpdated";
  common::Guid guid;
  float health_fraction = 0.0F;  ///< 0..1
  friend bool operator==(const EntityHealthUpdated&, const EntityHealthUpdated&) = default;
};
struct EntityBookUpdated {
  static constexpr std::string_view kind_name = "EntityBookUpdated";
  common::Guid guid;
  std::shared_ptr<const book::BookData> book;
  friend bool operator==(const EntityBookUpdated& a, const EntityBookUpdated& b) {
    return a.guid == b.guid && same_payload(a.book, b.book);
  }
};
struct EntityMoved {
  static constexpr std::string_view kind_name = "EntityMoved";
  common::Guid guid;
  common::WorldPosition pos;
  friend bool operator==(const EntityMoved&, const EntityMoved&) = default;
};
/// The entity after identify data was applied to it.
struct EntityIdentified {
  static constexpr std::string_view kind_name = "EntityIdentified";
  std::shared_ptr<const entity::Entity> entity;
  friend bool operator==(const EntityIdentified& a, const EntityIdentified& b) {
    return same_payload(a.entity, b.entity);
  }
};
struct EntityVectorUpdated {
  static constexpr std::string_view kind_name = "EntityVectorUpdated";
  common::Guid guid;
  common::Vector3 velocity;
  common::Vector3 omega;
  friend bool operator==(const EntityVectorUpdated&, const EntityVectorUpdated&) = default;
};
struct EntityMotionUpdated {
  static constexpr std::string_view kind_name = "EntityMotionUpdated";
  common::Guid guid;
  /// The new snapshot; null when the motion left none.
  std::shared_ptr<const entity::EntityMotionSnapshot> snapshot;
  friend bool operator==(const EntityMotionUpdated& a, const EntityMotionUpdated& b) {
    return a.guid == b.guid && same_payload(a.snapshot, b.snapshot);
  }
};
/// Why every runtime body was reset at once.
enum class RuntimeBodyResetCause : std::uint8_t {
  TeleportOrWorldReset,  ///< the player teleported (or the world was reset around it)
};

struct RuntimeBodyChanged {
  static constexpr std::string_view kind_name = "RuntimeBodyChanged";
  spatial::SpatialBodyId body_id;
  friend bool operator==(const RuntimeBodyChanged&, const RuntimeBodyChanged&) = default;
};
struct RuntimeBodyRemoved {
  static constexpr std::string_view kind_name = "RuntimeBodyRemoved";
  spatial::SpatialBodyId body_id;
  friend bool operator==(const RuntimeBodyRemoved&, const RuntimeBodyRemoved&) = default;
};
struct RuntimeBodiesReset {
  static constexpr std::string_view kind_name = "RuntimeBodiesReset";
  RuntimeBodyResetCause cause = RuntimeBodyResetCause::TeleportOrWorldReset;
  friend bool operator==(const RuntimeBodiesReset&, const RuntimeBodiesReset&) = default;
};
struct EntityDespawned {
  static constexpr std::string_view kind_name = "EntityDespawned";
  common::Guid guid;
  friend bool operator==(const EntityDespawned&, const EntityDespawned&) = default;
};
struct EntityStateUpdated {
  static constexpr std::string_view kind_name = "EntityStateUpdated";
  common::Guid guid;
  common::PhysicsState physics_state;
  friend bool operator==(const EntityStateUpdated&, const EntityStateUpdated&) = default;
};
struct DoorStateChanged {
  static constexpr std::string_view kind_name = "DoorStateChanged";
  common::Guid guid;
  DoorState state = DoorState::Closed;
  friend bool operator==(const DoorStateChanged&, const DoorStateChanged&) = default;
};
struct EntityVisibilityChanged {
  static constexpr std::string_view kind_name = "EntityVisibilityChanged";
  common::Guid guid;
  bool visible = false;
  friend bool operator==(const EntityVisibilityChanged&, const EntityVisibilityChanged&) = default;
};
/// Property changes in the order the producing operation lists them.
struct PropertiesUpdated {
  static constexpr std::string_view kind_name = "PropertiesUpdated";
  common::Guid guid;
  std::vector<common::PropertyUpdate> updates;
  friend bool operator==(const PropertiesUpdated&, const PropertiesUpdated&) = default;
};
struct ForcedReposition {
  static constexpr std::string_view kind_name = "ForcedReposition";
  common::Guid guid;
  common::WorldPosition pos;
  std::uint16_t sequence = 0;  ///< the force-position sequence
  friend bool operator==(const ForcedReposition&, const ForcedReposition&) = default;
};

// ---- The player ---------------------------------------------------------------------------

struct PlayerInfo {
  static constexpr std::string_view kind_name = "PlayerInfo";
  std::shared_ptr<const player::PlayerInfoData> info;
  friend bool operator==(const PlayerInfo& a, const PlayerInfo& b) { return same_payload(a.info, b.info); }
};
struct PlayerGroundedUpdated {
  static constexpr std::string_view kind_name = "PlayerGroundedUpdated";
  bool grounded = false;
  friend bool operator==(const PlayerGroundedUpdated&, const PlayerGroundedUpdated&) = default;
};
struct SelfServerPositionAccepted {
  static constexpr std::string_view kind_name = "SelfServerPositionAccepted";
  std::uint16_t teleport_sequence = 0;
  std::uint16_t force_position_sequence = 0;
  friend bool operator==(const SelfServerPositionAccepted&, const SelfServerPositionAccepted&) = default;
};
struct SelfAutonomousPosition {
  static constexpr std::string_view kind_name = "SelfAutonomousPosition";
  std::uint16_t teleport_sequence = 0;
  std::uint16_t force_position_sequence = 0;
  std::uint16_t server_control_sequence = 0;
  friend bool operator==(const SelfAutonomousPosition&, const SelfAutonomousPosition&) = default;
};
/// A copy of the player's movement data (its sequences included).
struct SelfServerControlledMotion {
  static constexpr std::string_view kind_name = "SelfServerControlledMotion";
  std::shared_ptr<const protocol::MovementEventData> movement;
  friend bool operator==(const SelfServerControlledMotion& a, const SelfServerControlledMotion& b) {
    return same_payload(a.movement, b.movement);
  }
};
struct SpellLearned {
  static constexpr std::string_view kind_name = "SpellLearned";
  /// The spellbook's ids after the change, ascending.
  std::shared_ptr<const std::vector<std::uint32_t>> spell_ids;
  /// Null when emitted; routing fills it in when the spell table knows the id.
  std::shared_ptr<const std::string> spell_name;
  std::uint32_t spell_id = 0;
  friend bool operator==(const SpellLearned& a, const SpellLearned& b) {
    return a.spell_id == b.spell_id && same_payload(a.spell_ids, b.spell_ids) &&
           same_payload(a.spell_name, b.spell_name);
  }
};
struct SpellForgotten {
  static constexpr std::string_view kind_name = "SpellForgotten";
  /// The spellbook's ids after the change, ascending.
  std::shared_ptr<const std::vector<std::uint32_t>> spell_ids;
  std::uint32_t spell_id = 0;
  friend bool operator==(const SpellForgotten& a, const SpellForgotten& b) {
    return a.spell_id == b.spell_id && same_payload(a.spell_ids, b.spell_ids);
  }
};
/// The player's combat mode, normalised.
struct CombatModeUpdated {
  static constexpr std::string_view kind_name = "CombatModeUpdated";
  std::uint32_t mode = 0;
  friend bool operator==(const CombatModeUpdated&, const CombatModeUpdated&) = default;
};
struct TeleportStarted {
  static constexpr std::string_view kind_name = "TeleportStarted";
  std::uint16_t sequence = 0;  ///< the teleport sequence
  friend bool operator==(const TeleportStarted&, const TeleportStarted&) = default;
};

// The stat records travel boxed like the other copies: a skill record alone would outgrow the
// size budget, and the three kinds are read the same way.

/// A copy of the player's attribute record after an update.
struct AttributeUpdated {
  static constexpr std::string_view kind_name = "AttributeUpdated";
  std::shared_ptr<const player::AttributeRecord> record;
  friend bool operator==(const AttributeUpdated& a, const AttributeUpdated& b) { return same_payload(a.record, b.record); }
};
/// A copy of the player's vital record after an update.
struct VitalUpdated {
  static constexpr std::string_view kind_name = "VitalUpdated";
  std::shared_ptr<const player::VitalRecord> record;
  friend bool operator==(const VitalUpdated& a, const VitalUpdated& b) { return same_payload(a.record, b.record); }
};
/// A copy of the player's skill record after an update.
struct SkillUpdated {
  static constexpr std::string_view kind_name = "SkillUpdated";
  std::shared_ptr<const player::SkillRecord> record;
  friend bool operator==(const SkillUpdated& a, const SkillUpdated& b) { return same_payload(a.record, b.record); }
};
/// The player's complete enchantment list after a change, in list order.
struct PlayerEnchantmentsUpdated {
  static constexpr std::string_view kind_name = "PlayerEnchantmentsUpdated";
  std::shared_ptr<const std::vector<magic::Enchantment>> enchantments;
  friend bool operator==(const PlayerEnchantmentsUpdated& a, const PlayerEnchantmentsUpdated& b) {
    return same_payload(a.enchantments, b.enchantments);
  }
};
/// The player's derived statistics, reported only when they differ from the last report.
struct DerivedStatsUpdated {
  static constexpr std::string_view kind_name = "DerivedStatsUpdated";
  std::shared_ptr<const player::DerivedStatsData> stats;
  friend bool operator==(const DerivedStatsUpdated& a, const DerivedStatsUpdated& b) {
    return same_payload(a.stats, b.stats);
  }
};
struct LevelInfoUpdated {
  static constexpr std::string_view kind_name = "LevelInfoUpdated";
  std::shared_ptr<const player::LevelInfo> level_info;
  friend bool operator==(const LevelInfoUpdated& a, const LevelInfoUpdated& b) {
    return same_payload(a.level_info, b.level_info);
  }
};

// ---- Notices and containers ---------------------------------------------------------------

struct ErrorNoticeReceived {
  static constexpr std::string_view kind_name = "ErrorNoticeReceived";
  std::uint32_t code = 0;
  friend bool operator==(const ErrorNoticeReceived&, const ErrorNoticeReceived&) = default;
};
struct ServerMessageReceived {
  static constexpr std::string_view kind_name = "ServerMessageReceived";
  std::string text;
  std::uint32_t message_type = 0;
  friend bool operator==(const ServerMessageReceived&, const ServerMessageReceived&) = default;
};
struct StatusNoticeReceived {
  static constexpr std::string_view kind_name = "StatusNoticeReceived";
  std::uint32_t code = 0;
  friend bool operator==(const StatusNoticeReceived&, const StatusNoticeReceived&) = default;
};
struct ContainerOpened {
  static constexpr std::string_view kind_name = "ContainerOpened";
  common::Guid container;
  friend bool operator==(const ContainerOpened&, const ContainerOpened&) = default;
};
struct ContainerClosed {
  static constexpr std::string_view kind_name = "ContainerClosed";
  common::Guid container;
  friend bool operator==(const ContainerClosed&, const ContainerClosed&) = default;
};

// ---- Fellowship and trade -----------------------------------------------------------------

/// The player's fellowship after a change; null when the player has none (left, dismissed,
/// disbanded, or the last member went).
struct FellowshipStateUpdated {
  static constexpr std::string_view kind_name = "FellowshipStateUpdated";
  std::shared_ptr<const state::FellowshipState> fellowship;
  friend bool operator==(const FellowshipStateUpdated& a, const FellowshipStateUpdated& b) {
    return same_payload(a.fellowship, b.fellowship);
  }
};
/// Something a front end would announce about the fellowship ("Bravo joined").
struct FellowshipActivity {
  static constexpr std::string_view kind_name = "FellowshipActivity";
  std::shared_ptr<const state::FellowshipActivityNotice> notice;
  friend bool operator==(const FellowshipActivity& a, const FellowshipActivity& b) {
    return same_payload(a.notice, b.notice);
  }
};
/// The open trade after a change; null when no trade is open (closed).
struct TradeStateUpdated {
  static constexpr std::string_view kind_name = "TradeStateUpdated";
  std::shared_ptr<const state::TradeState> trade;
  friend bool operator==(const TradeStateUpdated& a, const TradeStateUpdated& b) {
    return same_payload(a.trade, b.trade);
  }
};
// ---- The vendor --------------------------------------------------------------------------

/// The vendor the player now browses, as the world stored it.
struct VendorStateUpdated {
  static constexpr std::string_view kind_name = "VendorStateUpdated";
  std::shared_ptr<const vendor::VendorState> state;
  friend bool operator==(const VendorStateUpdated& a, const VendorStateUpdated& b) {
    return same_payload(a.state, b.state);
  }
};
/// A vendor item after identify data was applied to it.
struct VendorItemIdentified {
  static constexpr std::string_view kind_name = "VendorItemIdentified";
  std::shared_ptr<const vendor::CoreVendorItem> item;
  friend bool operator==(const VendorItemIdentified& a, const VendorItemIdentified& b) {
    return same_payload(a.item, b.item);
  }
};

// ---- The variant --------------------------------------------------------------------------

// `WorldEvent` and `WorldEvents`, the variant of every kind above and the list of them, are
// declared in fwd.hpp.

// The size budget: 40 bytes of payload (a guid and a position with a sequence, a string and a
// word) plus the variant's index. Events are copied into and out of lists constantly; a payload
// that does not fit goes behind a shared pointer like the entity copies.
inline constexpr std::size_t kWorldEventSizeBudget = 48;
static_assert(sizeof(WorldEvent) <= kWorldEventSizeBudget, "box the large payload of the new event kind");

/// Moves the events of `more` to the end of `events`, in their order.
inline void append(WorldEvents& events, WorldEvents&& more) {
  events.insert(events.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

/// The kind's name ("EntitySpawned").
[[nodiscard]] inline std::string_view kind_name(const WorldEvent& event) noexcept {
  return std::visit([](const auto& e) { return std::remove_cvref_t<decltype(e)>::kind_name; }, event);
}

}  // namespace sorrelwick::world::events
