// SPDX-License-Identifier: MIT
// Authoritative pose, velocity, physics-state and health updates for the player and for other
// objects, with the sequence rules that decide which updates are stale.

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "sorrelwick/common/logging.hpp"
#include "sorrelwick/common/numeric.hpp"
#include "sorrelwick/protocol/object_description.hpp"
#include "sorrelwick/world/hydration/object_description_hydration.hpp"
#include "sorrelwick/world/state/world_state.hpp"
#include "state/landblock_grid.hpp"
#include "state/sequence_rules.hpp"

namespace sorrelwick::world::state {

using common::Guid;
using common::WorldPosition;
namespace seq = protocol::object_sequence;

namespace {

// One NaN or infinite component is enough to refuse the rotation. Length is not checked, so an
// all-zero quaternion passes.
bool finite_rotation(const common::Quaternion& q) noexcept {
  return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

// A float as the diagnostics print it: shortest round-trip digits, always with a fraction.
std::string debug_float(float v) {
  std::string s = fmt::format("{}", v);
  // A bare integer text such as 12 becomes 12.0. Text that already has a point or an exponent
  // stays as it is, and so do nan and inf, which must not gain a fraction.
  if (std::isfinite(v) && s.find_first_of(".e") == std::string::npos) {
    s += ".0";
  }
  return s;
}

// The visibility mask: any of these bits hides an object.
constexpr std::uint32_t kInvisibleMask =
    (common::PhysicsState::NO_DRAW | common::PhysicsState::HIDDEN | common::PhysicsState::CLOAKED).bits();

}  // namespace

// Moves the player's record, scene entry and body together and returns the pose actually used,
// which can differ from the argument in its rotation. The result is empty only when the player's
// guid is null; a player without a stored record still gets a result.
std::optional<std::pair<Guid, WorldPosition>> WorldState::update_player_position(WorldPosition pos) {
  const Guid guid = player_.guid;
  if (guid.is_null()) {
    return std::nullopt;
  }
  entity::Entity* e = entities_.get_mut_motion(guid);
  if (!finite_rotation(pos.rotation)) {
    // A NaN heading would poison every later pose; keep the one we had.
    pos.rotation = e != nullptr ? e->position.rotation : common::Quaternion{0.0F, 0.0F, 0.0F, 0.0F};
  }
  common::Vector3 velocity;
  common::Vector3 omega;
  if (e != nullptr) {
    // The old cell must be read before the assignment below, or the scene would be told that the
    // player left the cell it is entering.
    const std::uint32_t old_cell = e->position.landblock_id;
    e->position = pos;
    velocity = e->velocity();
    omega = e->omega();
    scene_.update_entity(guid, old_cell, pos);
  }
  // Runs with or without a record. Without one, both vectors still have their default values.
  sync_body_from_entity(guid, pos, velocity, omega);
  return std::pair{guid, pos};
}

// Turns the result of update_player_position into events, with RuntimeBodyChanged ahead of
// EntityMoved. The move carries the returned pose, so listeners never see a rotation that was
// refused. A null player guid gives an empty list.
events::WorldEvents WorldState::set_player_position(const WorldPosition& pos) {
  events::WorldEvents out;
  if (const auto updated = update_player_position(pos)) {
    const auto& [guid, sanitised] = *updated;
    if (!guid.is_null()) {
      out.emplace_back(events::RuntimeBodyChanged{spatial::SpatialBodyId::local_player(guid)});
    }
    out.emplace_back(events::EntityMoved{guid, sanitised});
  }
  return out;
}

// Unlike a position update, this needs a stored record, since the body is synced at the record's
// position. Without one nothing is changed or announced.
events::WorldEvents WorldState::set_player_vector(const common::Vector3& velocity, const common::Vector3& omega) {
  events::WorldEvents out;
  const Guid guid = player_.guid;
  if (guid.is_null()) {
    return out;
  }
  entity::Entity* e = entities_.get_mut_motion(guid);
  if (e == nullptr) {
    return out;
  }
  e->set_velocity(velocity);
  e->set_omega(omega);
  sync_body_from_entity(guid, e->position, velocity, omega);
  out.emplace_back(events::RuntimeBodyChanged{spatial::SpatialBodyId::local_player(guid)});
  out.emplace_back(events::EntityVectorUpdated{guid, velocity, omega});
  return out;
}

// The result tells whether the update was dealt with, not whether something moved: a key other
// than the location one returns true for any guid, and false is left for a location update of an
// object we do not hold.
bool WorldState::apply_public_position_update(Guid guid, std::uint32_t key, const WorldPosition& pos,
                                              events::WorldEvents& events) {
  const bool of_player = is_player(guid);
  if (key != protocol::game_messages::kPositionKeyLocation) {
    // A stored position (a lifestone tie, a house, ...): remembered for the player, moves nobody.
    if (of_player) {
      player_.positions.insert_or_assign(key, pos);
    }
    return true;
  }
  // The player takes its own route so that the rotation check applies and the body event names the
  // local player's id.
  if (of_player) {
    events::append(events, set_player_position(pos));
    return true;
  }
  entity::Entity* e = entities_.get_mut_motion(guid);
  if (e == nullptr) {
    return false;
  }
  const std::uint32_t old_cell = e->position.landblock_id;
  e->position = pos;
  emit_entity_position_sync(guid, old_cell, pos, e->velocity(), e->omega(), PositionSyncKind::routine(), events);
  return true;
}

// Handles a position for the player itself, judged against the sequences held in player_ rather
// than those on the entity record. A rejected payload gives an empty list and moves nothing.
events::WorldEvents WorldState::apply_player_autonomous_position(
    const protocol::game_messages::AutonomousPosition& payload) {
  const bool accepted = position_accepted(payload.teleport_sequence, payload.force_position_sequence,
                                          player_.teleport_sequence, player_.force_position_sequence);

  const auto log = common::logger("sorrelwick_world::state::mutations");
  // The distances are worked out only when they will be printed. This has to come before the move
  // at the end, since afterwards both would be measured from the pose just applied.
  if (log->should_log(spdlog::level::debug)) {
    std::string runtime_delta = "None";
    if (const auto runtime = runtime_pose_for_guid(player_.guid)) {
      runtime_delta = fmt::format("Some({})", debug_float(landblock_grid_distance(*runtime, payload.position)));
    }
    const entity::Entity* e = player_entity();
    // NaN marks a missing player record in the log, so it cannot be mistaken for a distance of
    // zero.
    const float auth_delta = e != nullptr ? landblock_grid_distance(e->position, payload.position)
                                          : std::numeric_limits<float>::quiet_NaN();
    log->debug(
        "player: self AutonomousPosition {} pos {} runtime_delta={} auth_delta={:.2f}m seqs inst={} server={} "
        "teleport={} force={} current teleport={} force={} server={}",
        accepted ? "accepted" : "rejected", payload.position, runtime_delta, auth_delta, payload.instance_sequence,
        payload.server_control_sequence, payload.teleport_sequence, payload.force_position_sequence,
        player_.teleport_sequence, player_.force_position_sequence, player_.server_control_sequence);
  }

  events::WorldEvents out;
  if (!accepted) {
    return out;
  }
  // The sequences are announced ahead of the body and move events that the new pose produces.
  out.emplace_back(events::SelfAutonomousPosition{payload.teleport_sequence, payload.force_position_sequence,
                                                  payload.server_control_sequence});
  events::append(out, set_player_position(payload.position));
  return out;
}

// Applies a position message to a stored object in a fixed order: check the sequences, classify
// the move, store pose and sequences, settle the velocity, then sync scene and body. False means
// the object is unknown or the message was stale, and in both cases nothing is changed.
bool WorldState::apply_entity_position_pack(Guid guid, const protocol::game_messages::UpdatePosition& pack,
                                            events::WorldEvents& events) {
  entity::Entity* e = entities_.get_mut_motion(guid);
  if (e == nullptr) {
    return false;
  }
  auto& sequences = e->object_sequences;
  if (!position_accepted(pack.teleport_sequence, pack.force_position_sequence, sequences[seq::TELEPORT],
                         sequences[seq::FORCE_POSITION])) {
    emit_entity_position_sync(guid, e->position.landblock_id, pack.position, PositionSyncKind::none(), events);
    return false;
  }
  // Must be decided before the sequences are stored, or each would be compared with itself and no
  // move would count as forced. With teleport 4 and force 7 stored, a pack with 5 and 7 is forced,
  // while one with 4 and 7 is routine.
  const bool forced = common::sequence_is_newer(pack.teleport_sequence, sequences[seq::TELEPORT]) ||
                      common::sequence_is_newer(pack.force_position_sequence, sequences[seq::FORCE_POSITION]);
  const PositionSyncKind kind =
      forced ? PositionSyncKind::forced(pack.force_position_sequence) : PositionSyncKind::routine();
  const std::uint32_t old_cell = e->position.landblock_id;
  e->position = pack.position;
  sequences[seq::INSTANCE] = pack.instance_sequence;
  sequences[seq::POSITION] = pack.position_sequence;
  sequences[seq::TELEPORT] = pack.teleport_sequence;
  sequences[seq::FORCE_POSITION] = pack.force_position_sequence;

  bool vector_changed = false;
  // An explicit velocity wins over the grounded flag. With neither, the stored velocity stays and
  // no vector event follows. The pack never changes omega here.
  if (pack.velocity) {
    e->set_velocity(*pack.velocity);
    vector_changed = true;
  } else if (pack.grounded() && e->velocity() != common::Vector3{}) {
    // Standing on the ground: whatever drift we had is over.
    e->set_velocity(common::Vector3{});
    vector_changed = true;
  }
  const common::Vector3 velocity = e->velocity();
  const common::Vector3 omega = e->omega();
  // Comes after the velocity is settled, so the body is reconciled with the new value and not with
  // the drift just cleared.
  emit_entity_position_sync(guid, old_cell, pack.position, velocity, omega, kind, events);
  if (vector_changed) {
    events.emplace_back(events::EntityVectorUpdated{guid, velocity, omega});
  }
  return true;
}

// Replaces the physics state and reports what follows from it: the state itself, a change of
// visibility, and the door position for doors.
bool WorldState::apply_set_state_update(const protocol::game_messages::SetState& payload,
                                        events::WorldEvents& events) {
  const Guid guid = payload.guid;
  const bool of_player = is_player(guid);
  if (of_player) {
    player_.instance_sequence = payload.instance_sequence;
  }
  entity::Entity* e = entities_.get_mut(guid);
  if (e == nullptr) {
    // For the player the instance sequence above was already stored, so the update counts as
    // applied even without a record.
    return of_player;
  }
  // Both masks are saved as plain bits because the assignment below overwrites the old state that
  // the visibility test needs.
  const std::uint32_t before = e->physics_state.bits();
  const std::uint32_t after = payload.physics_state.bits();
  e->physics_state = payload.physics_state;
  hydration::hydrate_from_physics_state(e->properties, after);
  const bool is_door = (e->description_flags & protocol::kDescriptionFlagDoor) != 0;

  events.emplace_back(events::EntityStateUpdated{guid, payload.physics_state});
  const bool was_visible = (before & kInvisibleMask) == 0;
  const bool visible = (after & kInvisibleMask) == 0;
  // Only crossing between visible and hidden is reported. Going from NO_DRAW to HIDDEN changes the
  // bits but not the visibility, so it sends no visibility event.
  if (was_visible != visible) {
    events.emplace_back(events::EntityVisibilityChanged{guid, visible});
  }
  if (is_door) {
    // A door that is ETHEREAL counts as open. The event goes out on every state update of a door,
    // even if the door did not change.
    const bool open = payload.physics_state.contains(common::PhysicsState::ETHEREAL);
    events.emplace_back(events::DoorStateChanged{guid, open ? events::DoorState::Open : events::DoorState::Closed});
  }
  return true;
}

// Sets health from a fraction, for the player in two places: the vital record and the entity
// record. The result is true if either changed. NaN, infinity and a null guid are refused before
// anything is written.
bool WorldState::update_health_fraction(Guid guid, float fraction, events::WorldEvents& events) {
  if (!std::isfinite(fraction) || guid.is_null()) {
    return false;
  }
  // Out-of-range input is pulled in rather than refused: 1.3 becomes 1.0 and -0.2 becomes 0.
  const float f = std::clamp(fraction, 0.0F, 1.0F);
  bool changed = false;
  if (guid == player_.guid) {
    if (const auto it = player_.vitals.find(common::VitalType::Health); it != player_.vitals.end()) {
      player::VitalRecord* health = &it->second;
      // The fraction is turned into points of the current maximum: 0.5 with a maximum of 300 gives
      // 150. Small changes of the fraction can give the same whole number, and then no vital event
      // is sent.
      const auto current =
          common::saturating_cast<std::uint32_t>(f * static_cast<float>(health->current_max));
      if (current != health->current) {
        health->current = current;
        events.emplace_back(events::VitalUpdated{events::share(*health)});
        changed = true;
      }
    }
  }
  // The player goes on to this part too, so one call can send both VitalUpdated and
  // EntityHealthUpdated.
  entity::Entity* e = entities_.get_mut_motion(guid);
  if (e == nullptr) {
    return changed;
  }
  if (e->health_fraction() == f) {
    return changed;
  }
  e->set_health_fraction(f);
  events.emplace_back(events::EntityHealthUpdated{guid, f});
  return true;
}

// Takes an object out of the world while keeping its record. Only the landblock is zeroed; local
// coordinates and rotation stay. An object that is unknown or already out gives an empty result,
// so a second call does nothing.
std::optional<WorldPosition> WorldState::clear_entity_world_presence(Guid guid) {
  entity::Entity* e = entities_.get_mut_motion(guid);
  if (e == nullptr || e->position.landblock_id == 0) {
    return std::nullopt;
  }
  // The scene entry is filed under this cell, so it must be saved before the landblock is zeroed.
  const std::uint32_t old_cell = e->position.landblock_id;
  e->position.landblock_id = 0;
  const WorldPosition cleared = e->position;
  scene_.remove_entity(guid, old_cell);
  retire_runtime_bodies(guid);
  return cleared;
}

// Announces the removal only when clear_entity_world_presence really removed something, so
// repeated calls send no duplicate events. The EntityMoved position has landblock 0, which is how
// listeners learn that the object has no place in the world.
void WorldState::emit_entity_world_presence_cleared(Guid guid, events::WorldEvents& events) {
  const auto cleared = clear_entity_world_presence(guid);
  if (!cleared) {
    return;
  }
  if (!guid.is_null()) {
    events.emplace_back(events::RuntimeBodyRemoved{canonical_body_id(guid)});
  }
  events.emplace_back(events::EntityMoved{guid, *cleared});
}

}  // namespace sorrelwick::world::state
