// SPDX-License-Identifier: MIT
// Texts of the self-movement vocabularies and errors.

#include "sorrelwick/world/motion/self_movement.hpp"

#include <fmt/format.h>

namespace sorrelwick::world::motion {

// Turns self-movement requirements and errors into text. Requirements have two forms, a phrase
// that reads inside a sentence and the enumerator's own spelling, while the errors delegate to the
// error they wrap, so the innermost cause supplies the message.
std::string_view label(RequiredSelfMovementKinematics kind) noexcept {
  switch (kind) {
    case RequiredSelfMovementKinematics::RunForwardVelocity:
      return "run-forward velocity";
    case RequiredSelfMovementKinematics::TurnOmega:
      return "turn omega";
  }
  // Reached only by a value that matches no enumerator above, which a cast can produce.
  return "unknown";
}

std::string_view to_string(RequiredSelfMovementKinematics kind) noexcept {
  switch (kind) {
    case RequiredSelfMovementKinematics::RunForwardVelocity:
      return "RunForwardVelocity";
    case RequiredSelfMovementKinematics::TurnOmega:
      return "TurnOmega";
  }
  return "Unknown";
}

std::string SelfMovementKinematicsError::to_string() const {
  if (const auto* lookup = get_if<MotionTableLookup>()) {
    return lookup->error.to_string();
  }
  // With a lookup failure ruled out, std::get expects this alternative and throws on another.
  const auto& missing = std::get<MissingRequiredKinematics>(value());
  return fmt::format("motion table 0x{:08X} has no {} in stance 0x{:08X}", missing.motion_table_id,
                     missing.kind_label, missing.stance);
}

std::string SelfMovementCapabilitiesError::to_string() const {
  if (const auto* kinematics = get_if<Kinematics>()) {
    return kinematics->error.to_string();
  }
  // Everything except Kinematics ends here, so a further alternative would need its own branch
  // above to avoid this text.
  return "run rate is unavailable";
}

}  // namespace sorrelwick::world::motion
