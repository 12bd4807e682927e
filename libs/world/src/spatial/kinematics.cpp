// SPDX-License-Identifier: MIT
#include "sorrelwick/world/spatial/kinematics.hpp"

#include <algorithm>
#include <cmath>

#include "sorrelwick/world/spatial/box_sweep.hpp"

namespace sorrelwick::world::spatial {

namespace {

constexpr float kTwoPi = 6.2831855F;  // 2π in single precision
constexpr float kPi = 3.1415927F;
constexpr float kBackOff = 0.001F;    // stop 1 mm short of a hit along the path

struct BasisMotion {
  common::Vector3 velocity;
  common::Vector3 omega;
};

// Only a `Velocity` basis carries world motion; anything else (or nothing) means at rest.
BasisMotion world_motion_of(const BodyProjectionInput& input) noexcept {
  if (input.basis) {
    if (const auto* v = input.basis->get_if<SolveProjectionBasis::Velocity>()) {
      return {v->velocity, v->omega};
    }
  }
  return {};
}

// fmod(x, 2π), which is x itself (sign of zero included) while |x| < 2π, as a heading after one
// step almost always is: the library call only for the rest.
float fmod_two_pi(float x) noexcept { return std::fabs(x) < kTwoPi ? x : std::fmod(x, kTwoPi); }

float wrap_heading(float heading) noexcept {
  float h = fmod_two_pi(heading);
  if (h < 0.0F) {
    h += kTwoPi;
  }
  return h;
}

LocalDriveMode choose_drive_mode(const SpatialBody* body, const SelfPlayerLocalDrive& drive) noexcept {
  if (body == nullptr) {
    return drive.grounded ? LocalDriveMode::LocalGroundedDirectDrive : LocalDriveMode::LocalAirborne;
  }
  if (body->sampling.mode == SpatialSampleMode::Suspended) {
    return LocalDriveMode::AuthorityFrozen;
  }
  if (drive.grounded) {
    return LocalDriveMode::LocalGroundedDirectDrive;
  }
  // Not walking: keep falling only if the body is known to be in the air.
  return body->contact == ContactState::Airborne ? LocalDriveMode::LocalAirborne
                                                 : LocalDriveMode::LocalGroundedDirectDrive;
}

// The part of `move` kept when a sweep stops it at fraction t, backing off 1 mm along the path.
float kept_fraction(float t, const common::Vector3& move) noexcept {
  return std::max(t - kBackOff / std::max(move.length(), 1e-6F), 0.0F);
}

}  // namespace

common::Quaternion rotation_from_heading(float heading) noexcept {
  // Back from the clockwise-from-west heading to a counter-clockwise-from-east yaw, through
  // degrees with the same single-precision constants the heading conversion uses.
  const float yaw = (450.0F - heading * 57.29578F) * 0.017453292F;
  const float c = std::cos(yaw / 2.0F);
  const float s = std::sin(yaw / 2.0F);
  // q and -q are the same rotation; keep w >= 0 so equal headings give equal quaternions.
  if (c < 0.0F) {
    return {-c, 0.0F, 0.0F, -s};
  }
  return {c, 0.0F, 0.0F, s};
}

float advance_heading(float heading, float omega_z, float dt) noexcept { return wrap_heading(heading + omega_z * dt); }

SolvedBodyKinematics advance_body_kinematics(const BodyProjectionInput& input, float dt) noexcept {
  const BasisMotion motion = world_motion_of(input);
  SolvedBodyKinematics out{input.body_id, input.pose, motion.velocity, motion.omega, input.contact, std::nullopt};
  if (dt <= kMinimumStep) {
    return out;
  }
  const float turn = motion.omega.z * dt;
  const float heading = input.pose.rotation.to_heading();
  const float new_heading = advance_heading(heading, motion.omega.z, dt);

  common::Vector3 v = motion.velocity;
  if (std::fabs(turn) > kMinimumStep) {
    // The velocity turns with the body over the whole step (clockwise for a positive turn, as
    // headings run) before it moves the body.
    const float c = std::cos(turn);
    const float s = std::sin(turn);
    v = {motion.velocity.x * c + motion.velocity.y * s, motion.velocity.y * c - motion.velocity.x * s,
         motion.velocity.z};
  }
  // Free bodies keep their cell identifier: no landblock crossing here.
  out.pose.coords = {input.pose.coords.x + v.x * dt, input.pose.coords.y + v.y * dt, input.pose.coords.z + v.z * dt};
  out.pose.rotation = rotation_from_heading(new_heading);
  out.velocity = v;
  return out;
}

SolvedBodyKinematics advance_grounded_body_kinematics(const BodyProjectionInput& input,
                                                      const common::Vector3& desired_local_velocity,
                                                      const common::Vector3& desired_local_omega, float dt) noexcept {
  const float heading = input.pose.rotation.to_heading();
  const float s = std::sin(heading);
  const float c = std::cos(heading);
  // Local +x faces (−cos h, sin h); local +y is 90° clockwise of it, (sin h, cos h).
  const common::Vector3& l = desired_local_velocity;
  const common::Vector3 world_velocity{s * l.y - c * l.x, c * l.y + s * l.x, l.z};

  SolvedBodyKinematics out{input.body_id, input.pose, world_velocity, desired_local_omega, input.contact, std::nullopt};
  if (dt <= kMinimumStep) {
    return out;
  }
  out.pose = common::project_pose_by_offset(input.pose, world_velocity * dt, std::nullopt);
  out.pose.rotation = rotation_from_heading(advance_heading(heading, desired_local_omega.z, dt));
  return out;
}

SolvedBodyKinematics solve_self_player_local_drive(const BodyProjectionInput& input, const SelfPlayerLocalDrive& drive,
                                                   float dt, const SpatialScene& scene) {
  const SpatialBody* body = scene.body(drive.body_id);
  const LocalDriveMode mode = choose_drive_mode(body, drive);

  ContactState contact = input.contact;
  if (mode == LocalDriveMode::LocalGroundedDirectDrive && drive.grounded) {
    contact = ContactState::Grounded;
  } else if (contact == ContactState::Unknown) {
    contact = body != nullptr ? body->contact : ContactState::Unknown;
  }

  if (dt <= kMinimumStep) {
    const BasisMotion motion = world_motion_of(input);
    return {input.body_id, input.pose, motion.velocity, motion.omega, contact, mode};
  }

  switch (mode) {
    case LocalDriveMode::LocalAirborne: {
      SolvedBodyKinematics out = advance_body_kinematics(input, dt);
      out.contact = contact;
      out.drive_mode = mode;
      return out;
    }
    case LocalDriveMode::AuthorityFrozen:
      return {input.body_id, input.pose, {}, {}, contact, mode};
    case LocalDriveMode::LocalGroundedDirectDrive:
      break;
  }

  const common::Vector3 velocity = drive.displacement / dt;
  const float current = input.pose.rotation.to_heading();
  float target = current;
  if (drive.facing) {
    target = wrap_heading(*drive.facing);
  } else if (drive.displacement.x * drive.displacement.x + drive.displacement.y * drive.displacement.y > 1e-4F) {
    target = common::Vector3{}.heading_to({drive.displacement.x, drive.displacement.y, 0.0F});
  }

  const std::vector<BuildingAabbEntry> boxes = scene.building_aabbs_near_pose(input.pose);
  const std::optional<std::uint32_t> hint =
      drive.target ? std::optional<std::uint32_t>(drive.target->landblock_id) : std::nullopt;
  common::WorldPosition pose = project_pose_by_velocity_with_collision(input.pose, velocity, hint, boxes, dt);
  pose.rotation = rotation_from_heading(target);

  // The shortest turn from the current heading to the target, as a rate over the step.
  float turn = fmod_two_pi(target - current);
  if (turn <= -kPi) {
    turn += kTwoPi;
  }
  if (turn > kPi) {
    turn -= kTwoPi;
  }
  // The desired velocity is reported, not the clamped one: it is what the player asked for.
  return {input.body_id, pose, velocity, {0.0F, 0.0F, turn / dt}, contact, mode};
}

common::WorldPosition project_pose_by_velocity_with_collision(const common::WorldPosition& pose,
                                                              const common::Vector3& velocity,
                                                              std::optional<std::uint32_t> target_cell_hint,
                                                              std::span<const BuildingAabbEntry> boxes,
                                                              float dt) noexcept {
  if (!(dt > 0.0F)) {
    return pose;
  }
  const common::Vector3 d = velocity * dt;
  common::Vector3 offset = d;
  if (!boxes.empty()) {
    if (const auto hit = sweep_sphere_against_aabbs(boxes, pose, d)) {
      const float kept = kept_fraction(hit->t, d);
      const common::Vector3 moved = d * kept;
      const common::Vector3 rest = d * (1.0F - kept);
      const common::Vector3 slide = rest - hit->normal * rest.dot(hit->normal);
      offset = moved;
      if (slide.length_squared() > 1e-10F) {
        // One slide along the face, swept again from where the first move stopped (same cell,
        // coordinates not re-based); a second hit ends the move there.
        common::WorldPosition stopped = pose;
        stopped.coords += moved;
        if (const auto second = sweep_sphere_against_aabbs(boxes, stopped, slide)) {
          offset = moved + slide * kept_fraction(second->t, slide);
        } else {
          offset = moved + slide;
        }
      }
    }
  }
  return common::project_pose_by_offset(pose, offset, target_cell_hint);
}

}  // namespace sorrelwick::world::spatial
