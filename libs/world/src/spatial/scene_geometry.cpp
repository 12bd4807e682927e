// SPDX-License-Identifier: MIT
// The static geometry stores of the scene: insertion, landblock unloading, and the lookups that
// pick the geometry around a pose.

#include <algorithm>
#include <array>

#include "sorrelwick/common/position.hpp"
#include "sorrelwick/world/spatial/landblock_keys.hpp"
#include "sorrelwick/world/spatial/scene.hpp"
#include "spatial/building_cells.hpp"

namespace sorrelwick::world::spatial {

namespace {

// Stores static geometry under two kinds of key: static boxes and building triangles by landblock,
// and building boxes, cell triangles, cell boxes and portals by cell. Unloading has to bridge the
// two, so it gathers cells by their landblock or boxes by their owner. The list lookups go through
// one helper that gives an empty span for an unknown key. Those spans view the stored lists
// directly, so inserting into or clearing a list can invalidate them, while the search near a pose
// returns copies.
template <typename Map>
auto list_of(const Map& map, std::uint32_t key) -> std::span<const typename Map::mapped_type::value_type> {
  const auto it = map.find(key);
  if (it == map.end()) {
    return {};
  }
  return it->second;
}

void append_collidable(std::vector<BuildingAabbEntry>& out, std::span<const BuildingAabbEntry> list) {
  for (const BuildingAabbEntry& e : list) {
    if (e.collidable) {
      out.push_back(e);
    }
  }
}

// Faces count as inside, so a point on a wall shared by two cells lies in both boxes.
bool contains_inclusive(const common::Aabb& box, const common::Vector3& p) noexcept {
  return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
         p.z <= box.max.z;
}

}  // namespace

void SpatialScene::insert_static_aabb(std::uint32_t landblock_key, const StaticAabbEntry& entry) {
  static_aabbs_[landblock_key].push_back(entry);
}

void SpatialScene::insert_building_aabb(std::uint32_t cell, const BuildingAabbEntry& entry) {
  building_aabbs_[cell].push_back(entry);
}

void SpatialScene::insert_building_triangle(std::uint32_t landblock_key, const common::Triangle& triangle) {
  building_triangles_[landblock_key].push_back(triangle);
}

void SpatialScene::insert_cell_triangle(std::uint32_t cell, const common::Triangle& triangle) {
  cell_triangles_[cell].push_back(triangle);
}

// A cell has a single box, so a second insert replaces the first.
void SpatialScene::insert_cell_aabb(std::uint32_t cell, const common::Aabb& box) { cell_aabbs_.insert_or_assign(cell, box); }

// Records one direction only; a two-way link takes a second call with the cells swapped. Repeated
// links are dropped, which keeps the count returned on unloading exact.
void SpatialScene::insert_cell_portal(std::uint32_t cell, std::uint32_t neighbour) {
  auto& list = cell_portals_[cell];
  if (std::find(list.begin(), list.end(), neighbour) == list.end()) {
    list.push_back(neighbour);
  }
}

ClearedCells SpatialScene::clear_cells_for_landblock(std::uint32_t any_cell_in_landblock) {
  // Any cell of the landblock will do, as only its landblock part is used.
  const std::uint32_t landblock = landblock_geometry_key(any_cell_in_landblock);
  const auto in_landblock = [landblock](std::uint32_t cell) { return common::same_landblock(cell, landblock); };
  ClearedCells cleared;

  for (auto it = cell_portals_.begin(); it != cell_portals_.end();) {
    auto& [cell, list] = *it;
    if (in_landblock(cell)) {
      cleared.portal_links += list.size();
      list.clear();
    } else {
      // Cells outside the landblock stay, but lose their links into it, which would otherwise lead
      // to unloaded cells. If an unloaded cell has two links and an outside cell links back to it,
      // three are counted.
      const auto removed = std::erase_if(list, in_landblock);
      cleared.portal_links += removed;
    }
    if (list.empty()) {
      // The iterator steps on before the erase, which invalidates the element it pointed to.
      cell_portals_.erase(it++);
    } else {
      ++it;
    }
  }

  // The box store is ordered, so the landblock's cells are one contiguous range.
  const auto first = cell_aabbs_.lower_bound(landblock);
  // For landblock 0x12340000 the range runs through 0x1234FFFF inclusive.
  const auto last = cell_aabbs_.upper_bound(landblock | 0xFFFFU);
  // Counted before the erase, after which the iterators no longer point at these boxes.
  cleared.cell_boxes = static_cast<std::size_t>(std::distance(first, last));
  cell_aabbs_.erase(first, last);

  // Every key is tested here, and the removed triangles are not part of the returned counts.
  for (auto it = cell_triangles_.begin(); it != cell_triangles_.end();) {
    if (in_landblock(it->first)) {
      cell_triangles_.erase(it++);
    } else {
      ++it;
    }
  }
  return cleared;
}

std::size_t SpatialScene::clear_building_aabbs_for_landblock(std::uint32_t landblock_key) {
  std::size_t removed = 0;
  // Boxes are matched on their owning landblock, not on where they are stored: a building near a
  // landblock edge may have boxes filed under a neighbour's cells.
  for (auto it = building_aabbs_.begin(); it != building_aabbs_.end();) {
    // The key is compared exactly, so it must have the same form as the landblock id stored in the
    // entries.
    removed += std::erase_if(it->second, [landblock_key](const BuildingAabbEntry& e) {
      return e.landblock_id == landblock_key;
    });
    if (it->second.empty()) {
      building_aabbs_.erase(it++);
    } else {
      ++it;
    }
  }
  // Triangles are filed by landblock, so one erase removes them; the returned count covers boxes
  // only.
  building_triangles_.erase(landblock_geometry_key(landblock_key));
  return removed;
}

std::vector<BuildingAabbEntry> SpatialScene::building_aabbs_near_pose(const common::WorldPosition& pose) const {
  // Find the lists first, so that the result is allocated once.
  std::array<std::span<const BuildingAabbEntry>, 9> lists;
  // Also the next free slot in the array, so the visitor may name at most nine cells.
  std::size_t found = 0;
  std::size_t total = 0;
  for_each_building_cell_near_pose(pose, [&](std::uint32_t cell) {
    lists[found] = list_of(building_aabbs_, cell);
    total += lists[found].size();
    ++found;
  });
  std::vector<BuildingAabbEntry> out;
  // An upper bound, since the total includes boxes that the copy leaves out as not collidable.
  out.reserve(total);
  for (std::size_t k = 0; k < found; ++k) {
    append_collidable(out, lists[k]);
  }
  return out;
}

std::uint32_t SpatialScene::current_cell(const common::WorldPosition& pose) const {
  const std::uint32_t id = pose.landblock_id;
  if (id == 0) {
    return 0;
  }
  if (!common::is_indoor_cell(id)) {
    // Outdoors the cell part of the id is recomputed from the local coordinates, so a stale one
    // does not matter.
    return landblock_geometry_key(id) | common::outdoor_cell_index(pose.coords.x, pose.coords.y);
  }
  // Cell boxes are compared in world coordinates, unlike the outdoor case above.
  const common::Vector3 point = pose.world_coords();
  const std::uint32_t landblock = landblock_geometry_key(id);
  const auto last = cell_aabbs_.upper_bound(landblock | 0xFFFFU);
  // Cells are tried in ascending order, so where boxes overlap the lowest id wins: 0x12340101
  // before 0x12340102.
  for (auto it = cell_aabbs_.lower_bound(landblock); it != last; ++it) {
    const common::Aabb& box = it->second;
    if (box.is_valid() && contains_inclusive(box, point)) {
      return it->first;
    }
  }
  // A point outside every valid box keeps the cell it came with.
  return id;
}

std::span<const StaticAabbEntry> SpatialScene::static_aabbs(std::uint32_t landblock_key) const {
  return list_of(static_aabbs_, landblock_key);
}
// Includes boxes that are not collidable, which the search near a pose filters out.
std::span<const BuildingAabbEntry> SpatialScene::building_aabbs(std::uint32_t cell) const {
  return list_of(building_aabbs_, cell);
}
std::span<const common::Triangle> SpatialScene::building_triangles(std::uint32_t landblock_key) const {
  return list_of(building_triangles_, landblock_key);
}
std::span<const common::Triangle> SpatialScene::cell_triangles(std::uint32_t cell) const {
  return list_of(cell_triangles_, cell);
}
const common::Aabb* SpatialScene::cell_aabb(std::uint32_t cell) const {
  const auto it = cell_aabbs_.find(cell);
  return it == cell_aabbs_.end() ? nullptr : &it->second;
}
std::span<const std::uint32_t> SpatialScene::cell_portals(std::uint32_t cell) const {
  return list_of(cell_portals_, cell);
}

}  // namespace sorrelwick::world::spatial
