// SPDX-License-Identifier: MIT
// The world-facing motion resolvers: the player's motion table and self-movement capabilities,
// and the solver input of a guid-backed body.

#include "sorrelwick/world/motion/world_motion.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>

#include "sorrelwick/world/context/world_state_context.hpp"

namespace sorrelwick::world::motion {

namespace {

using common::Vector3;
using spatial::ContactState;
using spatial::SolveProjectionBasis;

// A body climbing or falling faster than this is not walking on the ground, whatever its contact.
constexpr float kMaxGroundedVerticalSpeed = 1e-4F;
// Below this squared length a velocity or turn rate counts as none.
constexpr float kAtRestSq = 1e-8F;

const dat::MotionKinematics& kinematics_of(const state::WorldState& world) {
  static const dat::MotionKinematics empty;
  return world.motion_kinematics() ? *world.motion_kinematics() : empty;
}

std::optional<Vector3> velocity_of(const std::optional<dat::MotionCommandKinematics>& cycle) {
  return cycle ? cycle->velocity : std::nullopt;
}

std::optional<Vector3> omega_of(const std::optional<dat::MotionCommandKinematics>& cycle) {
  return cycle ? cycle->omega : std::nullopt;
}

bool at_rest(const Vector3& velocity, const Vector3& omega) {
  return velocity.length_squared() <= kAtRestSq && omega.length_squared() <= kAtRestSq;
}

// The grounded basis of a remote object moving under its interpreted motion, when its motion
// table knows the motion; nothing sends the caller back to plain velocity.
std::optional<SolveProjectionBasis> grounded_basis(const dat::MotionKinematics& kinematics, const entity::Entity& e,
                                                   const entity::EntityMotionSnapshot& snapshot) {
  const auto source = motion_table_source_of(e.properties, kinematics);
  if (!source) {
    return std::nullopt;
  }
  std::optional<std::uint32_t> stance;
  if (snapshot.current_style) {
    stance = snapshot.current_style->value();
  }
  const auto resolution = motion_table_profile_from_source(kinematics, *source, stance);
  if (!resolution) {
    return std::nullopt;
  }
  const Vector3 v = grounded_local_velocity(resolution->movement_profile, snapshot);
  const Vector3 w = grounded_local_omega(resolution->movement_profile, snapshot);
  if (at_rest(v, w)) {
    return std::nullopt;
  }
  return SolveProjectionBasis{SolveProjectionBasis::GroundedMotion{v, w}};
}

}  // namespace

tl::expected<PlayerMotionTableResolution, PlayerMotionTableLookupError> resolve_player_motion_table_profile(
    const state::WorldState& world) {
  using Error = PlayerMotionTableLookupError;
  const common::Guid player = world.player().guid;
  if (player.is_null()) {
    return tl::unexpected(Error(Error::PlayerUnavailable{}));
  }
  const entity::Entity* e = world.entities().get(player);
  if (e == nullptr) {
    return tl::unexpected(Error(Error::PlayerEntityUnavailable{player}));
  }
  const dat::MotionKinematics& kinematics = kinematics_of(world);
  const auto source = motion_table_source_of(e->properties, kinematics);
  if (!source) {
    return tl::unexpected(source.error());
  }
  auto resolution = motion_table_profile_from_source(kinematics, *source, std::nullopt);
  if (!resolution) {
    return tl::unexpected(Error(Error::MotionTableMissingKinematics{source->motion_table_id()}));
  }
  return std::move(*resolution);
}

tl::expected<SelfMovementCapabilities, SelfMovementCapabilitiesError> resolve_self_movement_capabilities(
    const state::WorldState& world) {
  using Error = SelfMovementCapabilitiesError;
  if (world.self_movement_override()) {
    return *world.self_movement_override();
  }
  // The same run rate the context queries report: one formula for the run-rate scalar.
  const auto run_rate = context::player_run_rate(world);
  if (!run_rate) {
    return tl::unexpected(Error(Error::RunRateUnavailable{}));
  }
  const auto resolution = resolve_player_motion_table_profile(world);
  if (!resolution) {
    return tl::unexpected(Error(Error::Kinematics{SelfMovementKinematicsError::MotionTableLookup{resolution.error()}}));
  }
  const MotionTableMovementProfile& profile = resolution->movement_profile;
  const auto missing = [&](RequiredSelfMovementKinematics kind) {
    return tl::unexpected(
        Error(Error::Kinematics{SelfMovementKinematicsError::missing(profile.motion_table_id, profile.stance, kind)}));
  };

  const auto run = velocity_of(profile.run_forward);
  if (!run) {
    return missing(RequiredSelfMovementKinematics::RunForwardVelocity);
  }
  // A table that animates only one turn direction turns the other way at the mirrored rate.
  const auto left = omega_of(profile.turn_left);
  const auto right = omega_of(profile.turn_right);
  if (!left && !right) {
    return missing(RequiredSelfMovementKinematics::TurnOmega);
  }

  SelfMovementCapabilities capabilities;
  capabilities.kinematics.source = resolution->source;
  capabilities.kinematics.motion_table_id = profile.motion_table_id;
  capabilities.kinematics.stance = profile.stance;
  capabilities.kinematics.base_walk_forward_velocity = velocity_of(profile.walk_forward).value_or(*run);
  capabilities.kinematics.base_run_forward_velocity = *run;
  capabilities.kinematics.base_turn_left_omega = left ? *left : -*right;
  capabilities.kinematics.base_turn_right_omega = right ? *right : -*left;
  capabilities.run_rate_scalar = *run_rate;
  return capabilities;
}

std::optional<spatial::BodyProjectionInput> resolve_body_projection_input(const state::WorldState& world,
                                                                          const spatial::SpatialBodyId& body_id) {
  const auto guid = body_id.guid();
  if (!guid) {
    return std::nullopt;  // ephemeral bodies have no object behind them
  }
  const auto pose = world.runtime_pose_for_guid(*guid);
  if (!pose) {
    return std::nullopt;
  }
  const spatial::SpatialBody* body = world.scene().body(body_id);
  const entity::Entity* e = world.entities().get(*guid);
  if (body == nullptr && e == nullptr) {
    return std::nullopt;
  }
  const ContactState contact = body != nullptr ? body->contact : ContactState::Unknown;

  // The body's own motion, unless the object says more: its motion snapshot always wins, and its
  // velocity and omega stand in while the body only mirrors the server.
  std::optional<entity::EntityMotionSnapshot> snapshot;
  Vector3 velocity;
  Vector3 omega;
  if (body != nullptr) {
    snapshot = body->motion_state;
    velocity = body->velocity;
    omega = body->omega;
  }
  if (e != nullptr) {
    if (e->motion_snapshot) {
      snapshot = e->motion_snapshot;
    }
    if (body == nullptr || body->sampling.mode == spatial::SpatialSampleMode::AuthoritativeOnly) {
      velocity = e->velocity();
      omega = e->omega();
    }
  }

  std::optional<SolveProjectionBasis> basis;
  // A remote object on the ground keeps moving under its interpreted motion between server
  // updates; a dead one, one turning towards a directive or one leaving the ground does not.
  if (body_id.is_entity() && e != nullptr && snapshot && contact != ContactState::Airborne &&
      std::fabs(velocity.z) <= kMaxGroundedVerticalSpeed &&
      snapshot->motion_command() != protocol::InterpretedMotionCommand::DEAD && !snapshot->directive) {
    basis = grounded_basis(kinematics_of(world), *e, *snapshot);
  }
  if (!basis && (body_id.is_local_player() || !at_rest(velocity, omega))) {
    basis = SolveProjectionBasis{SolveProjectionBasis::Velocity{velocity, omega}};
  }
  return spatial::BodyProjectionInput{body_id, *pose, basis, contact};
}

void step_simulation(state::WorldState& world, double seconds, events::WorldEvents& events) {
  spatial::SpatialSolveBatch batch;
  // Clamped below 2^64 ns (584 years) so that the conversion is defined for any input.
  const double ns = std::isnan(seconds) ? 0.0 : std::clamp(seconds * 1e9, 0.0, 1.8e19);
  batch.dt = spatial::StepDuration::from_nanoseconds(static_cast<std::uint64_t>(std::round(ns)));
  for (const auto& view : world.scene().runtime_body_views()) {
    if (auto input = resolve_body_projection_input(world, view.body_id)) {
      batch.bodies.push_back(std::move(*input));
    }
  }
  const auto result = world.scene().physics()->solve(batch, world.scene());
  for (const auto& solved : result.bodies) events::append(events, world.apply_solved_body_kinematics(solved));
  for (const auto& event : result.events) events::append(events, world.apply_spatial_body_event(event));
}

}  // namespace sorrelwick::world::motion
