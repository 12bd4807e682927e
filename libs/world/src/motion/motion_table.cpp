// SPDX-License-Identifier: MIT
// Motion-table sources, movement profiles and the local motion an interpreted motion asks for.

#include "sorrelwick/world/motion/motion_table.hpp"

#include <fmt/format.h>

namespace sorrelwick::world::motion {

namespace {

using common::Vector3;

// Below this length a cycle's velocity or omega has no direction to rescale.
constexpr float kMinScalableLength = 1e-4F;

// Empty both when the cycle is absent and when it carries no velocity, so callers need a single
// test before trying another cycle.
std::optional<Vector3> velocity_of(const std::optional<dat::MotionCommandKinematics>& cycle) {
  return cycle ? cycle->velocity : std::nullopt;
}

std::optional<Vector3> omega_of(const std::optional<dat::MotionCommandKinematics>& cycle) {
  return cycle ? cycle->omega : std::nullopt;
}

// Empty stays empty, so mirroring a missing turn still reads as not found.
std::optional<Vector3> negated(const std::optional<Vector3>& v) {
  return v ? std::optional<Vector3>(-*v) : std::nullopt;
}

// The snapshot's speed replaces the cycle's own magnitude; the cycle keeps only its direction.
Vector3 rescaled(const std::optional<Vector3>& found, const std::optional<entity::OrderedMotionSpeed>& speed) {
  // Without a cycle vector there is no direction, so the result is zero even if the snapshot gives
  // a speed.
  if (!found) {
    return Vector3::zero();
  }
  // With no speed in the snapshot, the cycle's own magnitude stands.
  if (!speed) {
    return *found;
  }
  if (found->length() <= kMinScalableLength) {
    return Vector3::zero();
  }
  // A cycle of (0, 3, 0) with speed 1.5 gives (0, 1.5, 0), not (0, 4.5, 0). A negative speed
  // reverses the direction.
  return found->normalized() * speed->to_f32();
}

}  // namespace

std::string to_string(const PlayerMotionTableSource& source) {
  if (const auto* direct = source.get_if<PlayerMotionTableSource::DirectProperty>()) {
    return fmt::format("DirectProperty {{ motion_table_id: 0x{:08X} }}", direct->motion_table_id);
  }
  // Any source that is not a direct property must be this alternative; std::get throws if the
  // variant holds something else.
  const auto& setup = std::get<PlayerMotionTableSource::SetupModelDefault>(source.value);
  return fmt::format("SetupModelDefault {{ setup_model_id: 0x{:08X}, motion_table_id: 0x{:08X} }}",
                     setup.setup_model_id, setup.motion_table_id);
}

// The visitor has an overload for each kind of error, so std::visit stops compiling if a kind is
// added that no overload accepts.
std::string PlayerMotionTableLookupError::to_string() const {
  struct Text {
    std::string operator()(const PlayerUnavailable&) const { return "player guid is unavailable"; }
    std::string operator()(const PlayerEntityUnavailable& e) const {
      return fmt::format("player entity 0x{:08X} is unavailable", e.player_guid.value());
    }
    std::string operator()(const MotionTableSourceUnavailable&) const {
      return "player has no motion-table or setup-model source";
    }
    std::string operator()(const SetupModelMissingDefaultMotionTable& e) const {
      return fmt::format("setup model 0x{:08X} did not define a default motion table", e.setup_model_id);
    }
    std::string operator()(const MotionTableMissingKinematics& e) const {
      return fmt::format("motion table 0x{:08X} is missing from the required motion-kinematics asset",
                         e.motion_table_id);
    }
  };
  return std::visit(Text{}, value());
}

// Tells two failures apart: the object names neither a table nor a setup, or its setup has no
// default table. A table id found on the object is returned without checking that the kinematics
// know it; that only shows when motion_table_profile_from_source looks it up.
tl::expected<PlayerMotionTableSource, PlayerMotionTableLookupError> motion_table_source_of(
    const common::WorldObjectProperties& properties, const dat::MotionKinematics& kinematics) {
  // A table named on the object wins over whatever its setup implies.
  if (const auto table = common::get_data_prop(properties, kMotionTableDataId)) {
    return PlayerMotionTableSource::direct_property(*table);
  }
  const auto setup = common::get_data_prop(properties, kSetupModelDataId);
  if (!setup) {
    return tl::unexpected(PlayerMotionTableLookupError(PlayerMotionTableLookupError::MotionTableSourceUnavailable{}));
  }
  const auto table = kinematics.default_motion_table_for_setup(*setup);
  if (!table) {
    return tl::unexpected(
        PlayerMotionTableLookupError(PlayerMotionTableLookupError::SetupModelMissingDefaultMotionTable{*setup}));
  }
  return PlayerMotionTableSource::setup_model_default(*setup, *table);
}

// Returns nothing only if the table itself is unknown. Cycles missing for the chosen style stay
// empty in the profile, so each must be checked before use.
std::optional<PlayerMotionTableResolution> motion_table_profile_from_source(const dat::MotionKinematics& kinematics,
                                                                            const PlayerMotionTableSource& source,
                                                                            std::optional<std::uint32_t> stance) {
  const std::uint32_t table_id = source.motion_table_id();
  const dat::MotionKinematicsTable* table = kinematics.motion_table(table_id);
  if (table == nullptr) {
    return std::nullopt;
  }
  // The table's default style applies only when no stance is given; a given stance without cycles
  // does not fall back to it.
  const std::uint32_t style = stance.value_or(table->default_style);
  // Copies the cycle, so the profile holds values rather than pointers into the kinematics data.
  const auto cycle = [&](std::uint32_t motion) -> std::optional<dat::MotionCommandKinematics> {
    const dat::MotionCommandKinematics* k = kinematics.cycle_kinematics(table_id, style, motion);
    return k != nullptr ? std::optional<dat::MotionCommandKinematics>(*k) : std::nullopt;
  };
  MotionTableMovementProfile profile;
  profile.motion_table_id = table_id;
  profile.stance = style;
  profile.walk_forward = cycle(kMotionWalkForward);
  profile.run_forward = cycle(kMotionRunForward);
  profile.turn_right = cycle(kMotionTurnRight);
  profile.turn_left = cycle(kMotionTurnLeft);
  return PlayerMotionTableResolution{source, std::move(profile)};
}

// The command selects a cycle for the direction and the snapshot's forward speed sets the
// magnitude. A command other than walk or run leaves `found` empty and so yields zero.
Vector3 grounded_local_velocity(const MotionTableMovementProfile& profile,
                                const entity::EntityMotionSnapshot& snapshot) {
  if (!snapshot.forward_command) {
    return Vector3::zero();
  }
  std::optional<Vector3> found;
  if (*snapshot.forward_command == kCommandWalkForward) {
    found = velocity_of(profile.walk_forward);
    // Walking may borrow the run cycle, but running never borrows the walk cycle. If the snapshot
    // has no speed, the borrowed velocity keeps its full running magnitude.
    if (!found) {
      found = velocity_of(profile.run_forward);
    }
  } else if (*snapshot.forward_command == kCommandRunForward) {
    found = velocity_of(profile.run_forward);
  }
  return rescaled(found, snapshot.forward_speed);
}

Vector3 grounded_local_omega(const MotionTableMovementProfile& profile, const entity::EntityMotionSnapshot& snapshot) {
  if (!snapshot.turn_command) {
    return Vector3::zero();
  }
  std::optional<Vector3> found;
  if (*snapshot.turn_command == kCommandTurnRight) {
    found = omega_of(profile.turn_right);
    // If only the left turn has an omega, say (0, 0, 1.5), a right turn starts from (0, 0, -1.5),
    // and a turn speed of 2 makes it (0, 0, -2). Negating before rescaling keeps the requested
    // rate.
    if (!found) {
      found = negated(omega_of(profile.turn_left));
    }
  } else if (*snapshot.turn_command == kCommandTurnLeft) {
    found = omega_of(profile.turn_left);
    if (!found) {
      found = negated(omega_of(profile.turn_right));
    }
  }
  return rescaled(found, snapshot.turn_speed);
}

}  // namespace sorrelwick::world::motion
