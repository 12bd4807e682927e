// SPDX-License-Identifier: MIT
#pragma once

// Straight-line distance between two positions that may lie in different landblocks.

#include <cmath>
#include <cstdint>

#include "sorrelwick/common/position.hpp"

namespace sorrelwick::world::state {

/// Positions in the same landblock compare their local coordinates directly. Across landblocks
/// each position's x moves by 192 per landblock x index (bits 24-31) and y by 192 per y index
/// (bits 16-23); z is compared as it stands. Single precision, in that order.
[[nodiscard]] inline float landblock_grid_distance(const common::WorldPosition& a,
                                                   const common::WorldPosition& b) noexcept {
  float ax = a.coords.x;
  float ay = a.coords.y;
  float bx = b.coords.x;
  float by = b.coords.y;
  if (common::landblock_of(a.landblock_id) != common::landblock_of(b.landblock_id)) {
    ax += common::kLandblockSize * static_cast<float>(common::landblock_x(a.landblock_id));
    ay += common::kLandblockSize * static_cast<float>(common::landblock_y(a.landblock_id));
    bx += common::kLandblockSize * static_cast<float>(common::landblock_x(b.landblock_id));
    by += common::kLandblockSize * static_cast<float>(common::landblock_y(b.landblock_id));
  }
  const float dx = ax - bx;
  const float dy = ay - by;
  const float dz = a.coords.z - b.coords.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace sorrelwick::world::state
