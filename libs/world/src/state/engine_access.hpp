// SPDX-License-Identifier: MIT
#pragma once

// The engine's own door into `WorldState`'s members, for the few places inside the world library
// that write state no store invariant depends on: the player's statistics and sequences, the
// fellowship, the vendor's list (handlers), and every member as it is (restoring a snapshot).
// Everything that touches objects, their liveness, the player's belongings or bodies goes
// through the world's named operations instead. Never exposed beyond the library.

#include <optional>

#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::state {

/// Every member of a world by reference, under the members' own names.
struct WorldMembers {
  EntityStore& entities;
  player::PlayerState& player;
  std::shared_ptr<const dat::XpTable>& xp_table;
  std::shared_ptr<const dat::SkillTable>& skill_table;
  std::shared_ptr<const spell::SpellCatalog>& spell_catalog;
  std::shared_ptr<const content::SoulEmoteCatalog>& soul_emote_catalog;
  std::shared_ptr<const dat::MotionKinematics>& motion_kinematics;
  spatial::SpatialScene& scene;
  std::optional<TradeState>& trade;
  std::optional<FellowshipState>& fellowship;
  std::optional<vendor::VendorState>& vendor;
  absl::flat_hash_set<common::Guid>& open_containers;
  EntityLifecycleStore& entity_lifecycle;
  std::optional<motion::SelfMovementCapabilities>& self_movement_override;
  double& time_base_secs;
  std::optional<spatial::MonotonicInstant>& time_anchor;
  std::optional<double>& host_clock_secs;
};

struct EngineAccess {
  [[nodiscard]] static player::PlayerState& player(WorldState& w) noexcept { return w.player_; }
  [[nodiscard]] static std::optional<FellowshipState>& fellowship(WorldState& w) noexcept { return w.fellowship_; }
  [[nodiscard]] static std::optional<vendor::VendorState>& vendor(WorldState& w) noexcept { return w.vendor_; }
  /// Every member, written as it is: for restoring a saved world, which is consistent as saved.
  [[nodiscard]] static WorldMembers members(WorldState& w) noexcept {
    return {w.entities_,         w.player_,
            w.xp_table_,         w.skill_table_,
            w.spell_catalog_,    w.soul_emote_catalog_,
            w.motion_kinematics_, w.scene_,
            w.trade_,            w.fellowship_,
            w.vendor_,           w.open_containers_,
            w.entity_lifecycle_, w.self_movement_override_,
            w.time_base_secs_,   w.time_anchor_,
            w.host_clock_secs_};
  }
};

}  // namespace sorrelwick::world::state
