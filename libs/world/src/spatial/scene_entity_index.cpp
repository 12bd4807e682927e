// SPDX-License-Identifier: MIT
// The entity index: guids bucketed by landblock so that "who is near" asks at most nine buckets.

#include "sorrelwick/common/position.hpp"
#include "sorrelwick/world/spatial/landblock_keys.hpp"
#include "sorrelwick/world/spatial/scene.hpp"

namespace sorrelwick::world::spatial {

void SpatialScene::update_entity(common::Guid guid, std::uint32_t previous_cell,
                                 const common::WorldPosition& position) {
  const std::uint32_t previous_key = landblock_index_key(previous_cell);
  const std::uint32_t key = landblock_index_key(position.landblock_id);
  if (previous_key != key) {
    if (const auto it = entity_buckets_.find(previous_key); it != entity_buckets_.end()) {
      it->second.erase(guid);  // an emptied bucket stays; it is cheap and likely to refill
    }
  }
  entity_buckets_[key].insert(guid);
  entity_cells_.insert_or_assign(guid, position.landblock_id);
}

void SpatialScene::remove_entity(common::Guid guid, std::uint32_t cell) {
  if (const auto it = entity_buckets_.find(landblock_index_key(cell)); it != entity_buckets_.end()) {
    it->second.erase(guid);
  }
  entity_cells_.erase(guid);
}

std::set<common::Guid> SpatialScene::get_nearby_entities(std::uint32_t cell) const {
  std::set<common::Guid> found;
  const auto x = static_cast<int>(common::landblock_x(cell));
  const auto y = static_cast<int>(common::landblock_y(cell));
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      const int nx = x + dx;
      const int ny = y + dy;
      // Landblocks 0 and 255 lie on the map's rim and are never searched.
      if (nx < 1 || nx > 254 || ny < 1 || ny > 254) {
        continue;
      }
      const auto key = (static_cast<std::uint32_t>(nx) << 24) | (static_cast<std::uint32_t>(ny) << 16) | 0xFFFFU;
      if (const auto it = entity_buckets_.find(key); it != entity_buckets_.end()) {
        found.insert(it->second.begin(), it->second.end());
      }
    }
  }
  return found;
}

bool SpatialScene::is_entity_nearby(common::Guid guid, std::uint32_t cell) const {
  const auto recorded = entity_cells_.find(guid);
  if (recorded == entity_cells_.end()) {
    return false;
  }
  const std::uint32_t key = landblock_index_key(recorded->second);
  const auto x = static_cast<int>(common::landblock_x(key));
  const auto y = static_cast<int>(common::landblock_y(key));
  const auto cx = static_cast<int>(common::landblock_x(cell));
  const auto cy = static_cast<int>(common::landblock_y(cell));
  // The same rule as the nine-bucket search: within one landblock of the centre, never the rim.
  if (x < 1 || x > 254 || y < 1 || y > 254 || x < cx - 1 || x > cx + 1 || y < cy - 1 || y > cy + 1) {
    return false;
  }
  const auto bucket = entity_buckets_.find(key);
  return bucket != entity_buckets_.end() && bucket->second.contains(guid);
}

std::optional<std::uint32_t> SpatialScene::indexed_entity_cell(common::Guid guid) const {
  const auto it = entity_cells_.find(guid);
  if (it == entity_cells_.end()) {
    return std::nullopt;
  }
  return it->second;
}

}  // namespace sorrelwick::world::spatial
