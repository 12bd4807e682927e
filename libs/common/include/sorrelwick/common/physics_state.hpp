// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The physics-state bit set of an object, as an object description carries it and as the
/// `PhysicsState` integer property stores it. Bits no name covers are kept as received; the world
/// reads a handful (visibility, ethereal) and mirrors a dozen into boolean properties.

#include <span>

#include "sorrelwick/common/bit_set.hpp"

namespace sorrelwick::common {

/// The physics-state bit set of an object (also the value of `PropertyInt::PhysicsState`).
class PhysicsState : public BitSet32<PhysicsState> {
 public:
  using BitSet32::BitSet32;

  static const PhysicsState NONE;
  static const PhysicsState STATIC;
  static const PhysicsState UNUSED1;
  static const PhysicsState ETHEREAL;
  static const PhysicsState REPORT_COLLISIONS;
  static const PhysicsState IGNORE_COLLISIONS;
  static const PhysicsState NO_DRAW;
  static const PhysicsState MISSILE;
  static const PhysicsState PUSHABLE;
  static const PhysicsState ALIGN_PATH;
  static const PhysicsState PATH_CLIPPED;
  static const PhysicsState GRAVITY;
  static const PhysicsState LIGHTING_ON;
  static const PhysicsState PARTICLE_EMITTER;
  static const PhysicsState UNUSED2;
  static const PhysicsState HIDDEN;
  static const PhysicsState SCRIPTED_COLLISION;
  static const PhysicsState HAS_PHYSICS_BSP;
  static const PhysicsState INELASTIC;
  static const PhysicsState HAS_DEFAULT_ANIM;
  static const PhysicsState HAS_DEFAULT_SCRIPT;
  static const PhysicsState CLOAKED;
  static const PhysicsState REPORT_COLLISIONS_AS_ENVIRONMENT;
  static const PhysicsState EDGE_SLIDE;
  static const PhysicsState SLEDDING;
  static const PhysicsState FROZEN;

  /// The named values in their text-form order.
  [[nodiscard]] static std::span<const NamedBits> named_values() noexcept;
};

inline constexpr PhysicsState PhysicsState::NONE{0x00000000U};
inline constexpr PhysicsState PhysicsState::STATIC{0x00000001U};
inline constexpr PhysicsState PhysicsState::UNUSED1{0x00000002U};
inline constexpr PhysicsState PhysicsState::ETHEREAL{0x00000004U};
inline constexpr PhysicsState PhysicsState::REPORT_COLLISIONS{0x00000008U};
inline constexpr PhysicsState PhysicsState::IGNORE_COLLISIONS{0x00000010U};
inline constexpr PhysicsState PhysicsState::NO_DRAW{0x00000020U};
inline constexpr PhysicsState PhysicsState::MISSILE{0x00000040U};
inline constexpr PhysicsState PhysicsState::PUSHABLE{0x00000080U};
inline constexpr PhysicsState PhysicsState::ALIGN_PATH{0x00000100U};
inline constexpr PhysicsState PhysicsState::PATH_CLIPPED{0x00000200U};
inline constexpr PhysicsState PhysicsState::GRAVITY{0x00000400U};
inline constexpr PhysicsState PhysicsState::LIGHTING_ON{0x00000800U};
inline constexpr PhysicsState PhysicsState::PARTICLE_EMITTER{0x00001000U};
inline constexpr PhysicsState PhysicsState::UNUSED2{0x00002000U};
inline constexpr PhysicsState PhysicsState::HIDDEN{0x00004000U};
inline constexpr PhysicsState PhysicsState::SCRIPTED_COLLISION{0x00008000U};
inline constexpr PhysicsState PhysicsState::HAS_PHYSICS_BSP{0x00010000U};
inline constexpr PhysicsState PhysicsState::INELASTIC{0x00020000U};
inline constexpr PhysicsState PhysicsState::HAS_DEFAULT_ANIM{0x00040000U};
inline constexpr PhysicsState PhysicsState::HAS_DEFAULT_SCRIPT{0x00080000U};
inline constexpr PhysicsState PhysicsState::CLOAKED{0x00100000U};
inline constexpr PhysicsState PhysicsState::REPORT_COLLISIONS_AS_ENVIRONMENT{0x00200000U};
inline constexpr PhysicsState PhysicsState::EDGE_SLIDE{0x00400000U};
inline constexpr PhysicsState PhysicsState::SLEDDING{0x00800000U};
inline constexpr PhysicsState PhysicsState::FROZEN{0x01000000U};

}  // namespace sorrelwick::common
