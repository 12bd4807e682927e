// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The names of the world's events, without their definitions: enough to declare functions that
/// take or return event lists (as `sorrelwick/world.hpp` does) without the cost of every payload
/// type. Include "sorrelwick/world/events/world_event.hpp" to read the events.
///
/// The kinds are listed here, once; world_event.hpp defines each of them.

#include <variant>
#include <vector>

namespace sorrelwick::world::events {

struct EntitySpawned;
struct EntityReplaced;
struct EntityHealthUpdated;
struct EntityBookUpdated;
struct EntityMoved;
struct EntityIdentified;
struct EntityVectorUpdated;
struct EntityMotionUpdated;
struct RuntimeBodyChanged;
struct RuntimeBodyRemoved;
struct RuntimeBodiesReset;
struct EntityDespawned;
struct PropertiesUpdated;
struct PlayerInfo;
struct PlayerGroundedUpdated;
struct SelfServerPositionAccepted;
struct SelfAutonomousPosition;
struct SpellLearned;
struct SpellForgotten;
struct CombatModeUpdated;
struct TeleportStarted;
struct EntityStateUpdated;
struct DoorStateChanged;
struct EntityVisibilityChanged;
struct SelfServerControlledMotion;
struct ForcedReposition;
struct ErrorNoticeReceived;
struct ServerMessageReceived;
struct StatusNoticeReceived;
struct ContainerOpened;
struct ContainerClosed;
struct AttributeUpdated;
struct VitalUpdated;
struct SkillUpdated;
struct PlayerEnchantmentsUpdated;
struct DerivedStatsUpdated;
struct LevelInfoUpdated;
struct FellowshipStateUpdated;
struct FellowshipActivity;
struct TradeStateUpdated;
struct VendorStateUpdated;
struct VendorItemIdentified;

/// One change the world reports.
using WorldEvent =
    std::variant<EntitySpawned, EntityReplaced, EntityHealthUpdated, EntityBookUpdated, EntityMoved,
                 EntityIdentified, EntityVectorUpdated, EntityMotionUpdated, RuntimeBodyChanged,
                 RuntimeBodyRemoved, RuntimeBodiesReset, EntityDespawned, PropertiesUpdated,
                 PlayerInfo, PlayerGroundedUpdated, SelfServerPositionAccepted,
                 SelfAutonomousPosition, SpellLearned, SpellForgotten, CombatModeUpdated,
                 TeleportStarted, EntityStateUpdated, DoorStateChanged, EntityVisibilityChanged,
                 SelfServerControlledMotion, ForcedReposition, ErrorNoticeReceived,
                 ServerMessageReceived, StatusNoticeReceived, ContainerOpened, ContainerClosed,
                 AttributeUpdated, VitalUpdated, SkillUpdated, PlayerEnchantmentsUpdated,
                 DerivedStatsUpdated, LevelInfoUpdated, FellowshipStateUpdated, FellowshipActivity,
                 TradeStateUpdated, VendorStateUpdated, VendorItemIdentified>;

/// The list every mutation appends to.
using WorldEvents = std::vector<WorldEvent>;

}  // namespace sorrelwick::world::events
