// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The axis-aligned box that static geometry, collision bounds and culling are expressed in, and the
/// one transform it needs: taking a placed object's local box into the frame it is placed in. Boxes
/// are not normalised: an invalid one (min above max on some axis) is carried along, never repaired.

#include <fmt/format.h>

#include "sorrelwick/common/quaternion.hpp"
#include "sorrelwick/common/vector3.hpp"

namespace sorrelwick::common {

/// An axis-aligned box. Valid when min <= max on every axis; an invalid box is carried around
/// unchanged rather than repaired (it contains nothing and transforms to itself).
struct Aabb {
  Vector3 min;
  Vector3 max;

  [[nodiscard]] constexpr bool is_valid() const noexcept {
    return min.x <= max.x && min.y <= max.y && min.z <= max.z;
  }

  /// The box around this box's eight corners after rotating them by `rotation` and moving them
  /// by `translation`. An invalid box comes back unchanged.
  [[nodiscard]] Aabb transform_by(const Quaternion& rotation, const Vector3& translation) const noexcept;

  friend constexpr bool operator==(const Aabb&, const Aabb&) = default;
};

}  // namespace sorrelwick::common

/// "Aabb { min: Vector3 { ... }, max: Vector3 { ... } }"
template <>
struct fmt::formatter<sorrelwick::common::Aabb> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const sorrelwick::common::Aabb& b, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(fmt::format("Aabb {{ min: {}, max: {} }}", b.min, b.max), ctx);
  }
};
