// SPDX-License-Identifier: MIT
#pragma once

// Which cells' building boxes count as near a pose; shared by the gathering of those boxes and
// the sweep that reads them in place, so that both see the same boxes in the same order.

#include <cstdint>

#include "sorrelwick/common/position.hpp"
#include "sorrelwick/world/spatial/landblock_keys.hpp"

namespace sorrelwick::world::spatial {

/// Calls `visit(cell)` for each cell near `pose`, in order. Interior cells, the bare landblock and
/// the unused outdoor indices: only the pose's own identifier. An outdoor grid cell: the 3 × 3
/// block of grid cells around it (columns outer, rows inner), never crossing into another
/// landblock.
template <typename Visit>
void for_each_building_cell_near_pose(const common::WorldPosition& pose, Visit&& visit) {
  const std::uint32_t id = pose.landblock_id;
  const std::uint32_t index = id & 0xFFFFU;
  if (index < 1 || index > 64) {
    visit(id);
    return;
  }
  const auto column = static_cast<int>((index - 1) >> 3);
  const auto row = static_cast<int>((index - 1) & 7U);
  const std::uint32_t first_cell = landblock_geometry_key(id) | 1U;
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      const int c = column + dx;
      const int r = row + dy;
      if (c < 0 || c > 7 || r < 0 || r > 7) {
        continue;
      }
      visit(first_cell + static_cast<std::uint32_t>(c * 8 + r));
    }
  }
}

}  // namespace sorrelwick::world::spatial
