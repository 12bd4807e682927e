// SPDX-License-Identifier: MIT
// The bridge between the entity records and their runtime bodies in the spatial scene: bodies are
// created on demand from entity state, follow authoritative moves, freeze on teleports and forced
// repositions, and take back what the solver computed.

#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::state {

using common::Guid;
using spatial::ContactState;
using spatial::SpatialBodyId;
using spatial::SpatialSampleMode;

namespace {

// Below this squared speed a solved body counts as at rest.
constexpr float kMovingThresholdSq = 1e-4F;

}  // namespace

// Makes sure a body exists under exactly this id, trying in turn the body itself, the guid's body
// under its canonical id, and the stored entity. On false, callers must not touch the body.
bool WorldState::ensure_runtime_body(const SpatialBodyId& id) {
  if (scene_.body(id) != nullptr) {
    return true;
  }
  const auto guid = id.guid();
  if (!guid || guid->is_null()) {
    return false;  // ephemeral bodies are never created from entity state
  }
  const auto now = body_clock_now();
  // The guid's body may live under its other id (an `Entity` id asked for the player's guid).
  if (const spatial::SpatialBody* other = scene_.body(canonical_body_id(*guid))) {
    // Copied out first, because the call below changes the scene that the pointer leads into. The
    // runtime pose is used rather than the record's, so the new body starts where the existing one
    // is now.
    const auto pose = other->pose;
    const auto velocity = other->velocity;
    const auto omega = other->omega;
    scene_.reconcile_authoritative_body(id, pose, velocity, omega, /*forced=*/false, now);
    return true;
  }
  if (const entity::Entity* e = entities_.get(*guid)) {
    // An object in a container or a hand has no place in the scene: no body from its position.
    if (e->position.landblock_id == 0) {
      return false;
    }
    scene_.reconcile_authoritative_body(id, e->position, e->velocity(), e->omega(), /*forced=*/false, now);
    return true;
  }
  return false;
}

// Prefers the body, whose pose can be ahead of the record between authoritative updates. The
// record's position is the fallback and may have landblock 0, so a result does not prove that the
// object is in the world.
std::optional<common::WorldPosition> WorldState::runtime_pose_for_guid(Guid guid) const {
  if (guid.is_null()) {
    return std::nullopt;
  }
  if (const spatial::SpatialBody* b = scene_.body(canonical_body_id(guid))) {
    return b->pose;
  }
  if (const entity::Entity* e = entities_.get(guid)) {
    return e->position;
  }
  return std::nullopt;
}

// Freezes every body and drops locally computed movement by going back to the last authoritative
// pose. A body without one keeps its present pose. Velocities are left alone, and one reset event
// stands for all bodies.
events::WorldEvents WorldState::suspend_runtime_bodies(events::RuntimeBodyResetCause cause) {
  // Read once, so all bodies are stamped with the same time.
  const auto now = body_clock_now();
  scene_.for_each_body_mut([now](spatial::SpatialBody& b) {
    if (b.authoritative_pose) {
      b.pose = *b.authoritative_pose;
    }
    b.sampling.mode = SpatialSampleMode::Suspended;
    b.sampling.last_derived_at = now;
  });
  return {events::RuntimeBodiesReset{cause}};
}

// Keeps the player's grounded flag in step with the contact and sends an event only when it flips.
// Other bodies are ignored. Any known contact other than Grounded counts as being off the ground.
void WorldState::update_grounded_cache(const SpatialBodyId& id, ContactState contact, events::WorldEvents& events) {
  if (!id.is_local_player() || contact == ContactState::Unknown) {
    return;  // an unknown contact says nothing about the ground
  }
  const bool grounded = contact == ContactState::Grounded;
  if (player_.grounded != grounded) {
    player_.grounded = grounded;
    events.emplace_back(events::PlayerGroundedUpdated{grounded});
  }
}

// Writes the solver's result to the body only. The entity record keeps its authoritative position,
// so the two may differ until the next authoritative update.
events::WorldEvents WorldState::apply_solved_body_kinematics(const spatial::SolvedBodyKinematics& solved) {
  events::WorldEvents out;
  if (!ensure_runtime_body(solved.body_id)) {
    return out;
  }
  spatial::SpatialBody* b = scene_.body_mut(solved.body_id);
  if (b == nullptr) {
    return out;
  }
  b->pose = solved.pose;
  b->velocity = solved.velocity;
  b->omega = solved.omega;
  b->contact = solved.contact;
  // The drive mode decides first, and speed matters only when neither named mode applies. A body
  // under direct ground drive therefore stays in motion-state sampling however fast it moves.
  if (solved.drive_mode == spatial::LocalDriveMode::AuthorityFrozen) {
    b->sampling.mode = SpatialSampleMode::Suspended;
  } else if (solved.drive_mode == spatial::LocalDriveMode::LocalGroundedDirectDrive) {
    b->sampling.mode = SpatialSampleMode::SimulatingMotionState;
  } else {
    // Squared lengths are compared with a squared threshold, which saves a square root. The limit
    // is a speed of 0.01: 0.02 gives 0.0004 and counts as moving, 0.005 gives 0.000025 and does
    // not. Turning alone is enough to count as moving.
    const bool moving = solved.velocity.length_squared() > kMovingThresholdSq ||
                        solved.omega.length_squared() > kMovingThresholdSq;
    b->sampling.mode = moving ? SpatialSampleMode::SimulatingVelocity : SpatialSampleMode::SimulatingMotionState;
  }
  out.emplace_back(events::RuntimeBodyChanged{solved.body_id});
  update_grounded_cache(solved.body_id, solved.contact, out);
  return out;
}

// Handles contact changes and repositions; any other event gives an empty list. Both first ensure
// the body, so an event for a body that cannot be created is dropped whole.
events::WorldEvents WorldState::apply_spatial_body_event(const spatial::SpatialBodyEvent& event) {
  events::WorldEvents out;
  if (const auto* contact = event.get_if<spatial::SpatialBodyEvent::ContactChanged>()) {
    if (!ensure_runtime_body(contact->body_id)) {
      return out;
    }
    scene_.apply_runtime_body_contact(contact->body_id, contact->contact);
    out.emplace_back(events::RuntimeBodyChanged{contact->body_id});
    update_grounded_cache(contact->body_id, contact->contact, out);
  } else if (const auto* moved = event.get_if<spatial::SpatialBodyEvent::Repositioned>()) {
    if (!ensure_runtime_body(moved->body_id)) {
      return out;
    }
    scene_.apply_forced_reposition_reset(moved->body_id, moved->pose, body_clock_now());
    if (const auto guid = moved->body_id.guid()) {
      out.emplace_back(events::RuntimeBodyChanged{moved->body_id});
      // This reposition starts in the spatial scene and not in a sequenced message, so the
      // sequence is sent as 0.
      out.emplace_back(events::ForcedReposition{*guid, moved->pose, 0});
    }
  }
  return out;
}

// For callers without the vectors at hand: takes them from the record, or leaves the defaults if
// there is none, and passes on to the full overload. Kind none returns before the lookup.
void WorldState::emit_entity_position_sync(Guid guid, std::uint32_t previous_cell,
                                           const common::WorldPosition& position, PositionSyncKind kind,
                                           events::WorldEvents& events) {
  if (kind.kind == PositionSyncKind::Kind::None) {
    return;
  }
  common::Vector3 velocity;
  common::Vector3 omega;
  if (const entity::Entity* e = entities_.get(guid)) {
    velocity = e->velocity();
    omega = e->omega();
  }
  emit_entity_position_sync(guid, previous_cell, position, velocity, omega, kind, events);
}

// The common last step of position updates. It touches scene, body and events but not the record,
// so the caller must have stored the new position already and must pass the cell the object held
// before.
void WorldState::emit_entity_position_sync(Guid guid, std::uint32_t previous_cell,
                                           const common::WorldPosition& position, const common::Vector3& velocity,
                                           const common::Vector3& omega, PositionSyncKind kind,
                                           events::WorldEvents& events) {
  if (kind.kind == PositionSyncKind::Kind::None) {
    return;
  }
  scene_.update_entity(guid, previous_cell, position);
  const bool forced = kind.kind == PositionSyncKind::Kind::Forced;
  if (!guid.is_null()) {
    const auto id = canonical_body_id(guid);
    // A position with landblock 0 retires the bodies instead of placing one. RuntimeBodyChanged
    // still follows, so receivers must be ready to find no body under that id.
    if (position.landblock_id != 0) {
      scene_.reconcile_authoritative_body(id, position, velocity, omega, forced, body_clock_now());
    } else {
      retire_runtime_bodies(guid);
    }
    events.emplace_back(events::RuntimeBodyChanged{id});
  }
  // Exactly one of the two events is sent, so a listener that follows all movement has to handle
  // both.
  if (forced) {
    events.emplace_back(events::ForcedReposition{guid, position, kind.sequence});
  } else {
    events.emplace_back(events::EntityMoved{guid, position});
  }
}

// Moves the local player's body without touching the entity record or the body's authoritative
// pose. runtime_pose_for_guid then returns this pose, while suspend_runtime_bodies can still go
// back to the authoritative one. Velocity and contact stay as they were.
events::WorldEvents WorldState::set_local_player_runtime_pose(const common::WorldPosition& pose) {
  events::WorldEvents out;
  if (player_.guid.is_null()) {
    return out;
  }
  const auto id = SpatialBodyId::local_player(player_.guid);
  if (!ensure_runtime_body(id)) {
    return out;
  }
  spatial::SpatialBody* b = scene_.body_mut(id);
  if (b == nullptr) {
    return out;
  }
  b->pose = pose;
  b->sampling.mode = SpatialSampleMode::SimulatingMotionState;
  out.emplace_back(events::RuntimeBodyChanged{id});
  return out;
}

}  // namespace sorrelwick::world::state
