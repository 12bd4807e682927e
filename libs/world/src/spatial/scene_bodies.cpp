// SPDX-License-Identifier: MIT
// The body table of the scene: creation, server snapshots, retirement and forced resets.

#include <algorithm>
#include <utility>

#include "sorrelwick/world/spatial/scene.hpp"

namespace sorrelwick::world::spatial {

// Keeps the scene's bodies in one table keyed by identifier and applies server snapshots, contact
// changes and resets to them. Snapshots and forced resets create a missing body from
// SpatialBody::fresh and then overwrite its state, whereas a contact change needs a body that is
// already there. The sampling mode links these calls: it decides whether a snapshot may move the
// shown pose, and Suspended makes the local drive solver hold the player still.
SpatialScene::SpatialScene(std::shared_ptr<SpatialPhysics> physics) : physics_(std::move(physics)) {}

SpatialScene SpatialScene::new_with_physics(std::shared_ptr<SpatialPhysics> physics) {
  return SpatialScene(std::move(physics));
}

const SpatialBody* SpatialScene::body(const SpatialBodyId& id) const { return bodies_.find(id); }

SpatialBody* SpatialScene::body_mut(const SpatialBodyId& id) { return bodies_.find(id); }

std::vector<RuntimeBodyView> SpatialScene::runtime_body_views() const {
  std::vector<RuntimeBodyView> views;
  views.reserve(bodies_.size());
  for (const auto& [id, b] : bodies_) {
    views.push_back(RuntimeBodyView{
        .body_id = id,
        .pose = b.pose,
        .velocity = b.velocity,
        .omega = b.omega,
        .motion_state = b.motion_state,
        .authoritative_pose = b.authoritative_pose,
        .sampling_mode = b.sampling.mode,
        .contact = b.contact,
    });
  }
  // Sorting by identifier makes the result independent of the table's iteration order.
  std::sort(views.begin(), views.end(), [](const auto& a, const auto& b) { return a.body_id < b.body_id; });
  return views;
}

// Visits bodies in table order, not sorted, and the callback is not given the identifier.
void SpatialScene::for_each_body_mut(const std::function<void(SpatialBody&)>& fn) {
  for (auto& [id, b] : bodies_) {
    fn(b);
  }
}

SpatialBodyId SpatialScene::register_ephemeral_body(const common::WorldPosition& pose, MonotonicInstant now) {
  // The counter's current value is used before it is advanced, so successive calls get different
  // numbers.
  const SpatialBodyId id = SpatialBodyId::ephemeral(next_ephemeral_);
  ++next_ephemeral_;
  bodies_.insert_or_assign(id, SpatialBody::fresh(pose, now));
  return id;
}

// Velocity, omega, motion state and both times are overwritten before the early return, so they
// change even when the shown pose is kept. Contact is left as it was.
void SpatialScene::reconcile_authoritative_body(const SpatialBodyId& id, const common::WorldPosition& pose,
                                                const common::Vector3& velocity, const common::Vector3& omega,
                                                bool forced, MonotonicInstant now) {
  SpatialBody& b = *bodies_.find_or_emplace_with(id, [&] { return SpatialBody::fresh(pose, now); }).first;
  b.authoritative_pose = pose;
  b.velocity = velocity;
  b.omega = omega;
  b.motion_state.clear();  // its block stays for the next motion
  b.sampling.last_authoritative_update = now;
  b.sampling.last_derived_at = now;

  // The player's own motion is simulated locally; a routine snapshot only moves the authoritative
  // pose so the shown pose does not jump back to where the server last saw the player.
  const bool simulating = b.sampling.mode == SpatialSampleMode::SimulatingMotionState ||
                          b.sampling.mode == SpatialSampleMode::SimulatingVelocity;
  // A body just created here is in AuthoritativeOnly mode, so it does not return early and takes
  // the pose below.
  if (!forced && id.is_local_player() && simulating) {
    return;
  }
  b.pose = pose;
  // A later unforced snapshot finds Suspended, which does not count as simulating, and so returns
  // the body to AuthoritativeOnly.
  b.sampling.mode = forced ? SpatialSampleMode::Suspended : SpatialSampleMode::AuthoritativeOnly;
}

std::optional<SpatialBody> SpatialScene::retire_authoritative_body(const SpatialBodyId& id) {
  return bodies_.extract(id);
}

// An unknown identifier yields false and creates no body.
bool SpatialScene::apply_runtime_body_contact(const SpatialBodyId& id, ContactState contact) {
  SpatialBody* b = body_mut(id);
  if (b == nullptr) {
    return false;
  }
  b->contact = contact;
  return true;
}

// Unlike a forced snapshot, this also zeroes velocity and omega. The returned reference is to the
// body held in the table, not a copy.
SpatialBody& SpatialScene::apply_forced_reposition_reset(const SpatialBodyId& id, const common::WorldPosition& pose,
                                                         MonotonicInstant now) {
  SpatialBody& b = *bodies_.find_or_emplace_with(id, [&] { return SpatialBody::fresh(pose, now); }).first;
  b.authoritative_pose = pose;
  b.pose = pose;
  b.velocity = {};
  b.omega = {};
  b.motion_state.clear();  // its block stays for the next motion
  b.sampling.last_authoritative_update = now;
  b.sampling.last_derived_at = now;
  b.sampling.mode = SpatialSampleMode::Suspended;
  return b;
}

}  // namespace sorrelwick::world::spatial
