// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// `SpatialScene`: the client's local simulation space. It holds the runtime bodies with their
/// authoritative and simulated poses, an index of entity positions by landblock, and the static
/// geometry of the loaded world (static and building boxes, building triangles, interior cell
/// boxes and triangles, and the portal graph between cells). All geometry is world space:
/// x = landblock x index × 192 + local x, y likewise.
///
/// Single-threaded: the world owns one scene and every call runs on the caller's thread. Nothing
/// in the scene expires by time; instants are only recorded, taken from the caller.
///
/// Determinism: body views and entity sets come back sorted by id; the cell box store is ordered
/// by cell identifier, so `current_cell` picks the lowest-numbered containing cell when boxes
/// overlap. Query results never depend on hash-map iteration order.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/hash/hash.h>

#include "sorrelwick/common/aabb.hpp"
#include "sorrelwick/common/frustum.hpp"
#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/common/paged_map.hpp"
#include "sorrelwick/common/position.hpp"
#include "sorrelwick/common/triangle.hpp"
#include "sorrelwick/common/vector3.hpp"
#include "sorrelwick/world/spatial/body.hpp"
#include "sorrelwick/world/spatial/body_id.hpp"
#include "sorrelwick/world/spatial/clock.hpp"
#include "sorrelwick/world/spatial/geometry_entries.hpp"
#include "sorrelwick/world/spatial/hits.hpp"

namespace sorrelwick::world::snapshot::detail {
struct SceneAccess;
}  // namespace sorrelwick::world::snapshot::detail

namespace sorrelwick::world::spatial {

class SpatialPhysics;

/// A set of cell identifiers, ascending.
using CellSet = std::set<std::uint32_t>;

/// What unloading a landblock's cells removed.
struct ClearedCells {
  /// Portal links removed: every neighbour entry of the landblock's own cells plus every entry in
  /// other cells' lists that pointed into the landblock.
  std::size_t portal_links = 0;
  std::size_t cell_boxes = 0;

  friend bool operator==(const ClearedCells&, const ClearedCells&) = default;
};

class SpatialScene {
 public:
  /// An empty scene driven by `physics`. Ephemeral numbering starts at 1.
  [[nodiscard]] static SpatialScene new_with_physics(std::shared_ptr<SpatialPhysics> physics);

  /// The engine this scene was built with.
  [[nodiscard]] const std::shared_ptr<SpatialPhysics>& physics() const noexcept { return physics_; }

  // ---- Bodies -------------------------------------------------------------------------------

  /// The body under `id`, or null. Pointers stay valid until the next insertion or removal.
  [[nodiscard]] const SpatialBody* body(const SpatialBodyId& id) const;
  [[nodiscard]] SpatialBody* body_mut(const SpatialBodyId& id);
  [[nodiscard]] std::size_t body_count() const noexcept { return bodies_.size(); }

  /// One view per body, sorted by body id.
  [[nodiscard]] std::vector<RuntimeBodyView> runtime_body_views() const;

  /// Calls `fn` on every body, in no defined order (for whole-scene resets).
  void for_each_body_mut(const std::function<void(SpatialBody&)>& fn);

  /// Adds a local-only body at `pose` under the next ephemeral number and returns its id.
  /// Numbers are never reused, also after the body is retired.
  SpatialBodyId register_ephemeral_body(const common::WorldPosition& pose, MonotonicInstant now = monotonic_now());

  /// Records a server snapshot for a body, creating it if needed. The authoritative pose,
  /// velocity and omega are replaced, the motion state cleared and both instants set to `now`;
  /// contact is kept. The shown pose follows the snapshot (mode `Suspended` when `forced`, else
  /// `AuthoritativeOnly`), except that an unforced snapshot of a `LocalPlayer` body that is
  /// simulating keeps its pose and mode: the server does not clobber the player's own motion.
  void reconcile_authoritative_body(const SpatialBodyId& id, const common::WorldPosition& pose,
                                    const common::Vector3& velocity, const common::Vector3& omega, bool forced,
                                    MonotonicInstant now);

  /// Removes the body and returns it, if there was one.
  std::optional<SpatialBody> retire_authoritative_body(const SpatialBodyId& id);

  /// Sets a body's contact; false (and no change) when there is no such body.
  bool apply_runtime_body_contact(const SpatialBodyId& id, ContactState contact);

  /// Freezes a body (created if needed) at `pose` as its authoritative and shown pose: at rest,
  /// no motion state, mode `Suspended`, both instants `now`, contact kept.
  SpatialBody& apply_forced_reposition_reset(const SpatialBodyId& id, const common::WorldPosition& pose,
                                             MonotonicInstant now);

  // ---- Entity index ---------------------------------------------------------------------------

  /// Indexes `guid` under the landblock of `position` (moving it out of the bucket of
  /// `previous_cell` when that is another landblock) and records its cell.
  void update_entity(common::Guid guid, std::uint32_t previous_cell, const common::WorldPosition& position);

  /// Drops `guid` from the bucket of `cell`'s landblock and from the cell index.
  void remove_entity(common::Guid guid, std::uint32_t cell);

  /// The guids indexed in the landblock of `cell` and its eight neighbours. Landblock indices 0
  /// and 255 are never searched, not even as the centre.
  [[nodiscard]] std::set<common::Guid> get_nearby_entities(std::uint32_t cell) const;
  /// True exactly when `get_nearby_entities(cell)` would list `guid`, without building the set:
  /// one lookup, for callers that test many objects against one neighbourhood.
  [[nodiscard]] bool is_entity_nearby(common::Guid guid, std::uint32_t cell) const;

  /// The cell of the last position recorded for `guid` by `update_entity`, or nothing.
  [[nodiscard]] std::optional<std::uint32_t> indexed_entity_cell(common::Guid guid) const;

  // ---- Geometry -------------------------------------------------------------------------------

  /// Appends a static box to the list of a landblock (geometry key, e.g. 0xA9B40000).
  void insert_static_aabb(std::uint32_t landblock_key, const StaticAabbEntry& entry);
  /// Appends a building box to the list of a cell (outdoor or indoor).
  void insert_building_aabb(std::uint32_t cell, const BuildingAabbEntry& entry);
  /// Appends a building triangle to the list of a landblock (geometry key).
  void insert_building_triangle(std::uint32_t landblock_key, const common::Triangle& triangle);
  /// Appends a triangle to a cell's mesh.
  void insert_cell_triangle(std::uint32_t cell, const common::Triangle& triangle);
  /// Sets a cell's box, replacing any previous one.
  void insert_cell_aabb(std::uint32_t cell, const common::Aabb& box);
  /// Links `cell` to `neighbour` (one direction only); a link already present is not repeated.
  void insert_cell_portal(std::uint32_t cell, std::uint32_t neighbour);

  /// Unloads the cells of the landblock that `any_cell_in_landblock` lies in: their portal
  /// lists, the links from other cells into them, their boxes and their triangles.
  ClearedCells clear_cells_for_landblock(std::uint32_t any_cell_in_landblock);

  /// Removes every building box owned by `landblock_key` (matched on the entry's owning landblock,
  /// wherever it is stored) and the landblock's building triangles. Returns the boxes removed.
  std::size_t clear_building_aabbs_for_landblock(std::uint32_t landblock_key);

  /// Copies of the collidable building boxes that can touch a body at `pose`: the list of its own
  /// cell, or for an outdoor grid cell the lists of the 3 × 3 grid cells around it that lie in
  /// the same landblock (columns outer, rows inner), in list order.
  [[nodiscard]] std::vector<BuildingAabbEntry> building_aabbs_near_pose(const common::WorldPosition& pose) const;

  /// The cell `pose` is in: 0 for nowhere; for an interior identifier, the lowest-numbered cell of
  /// its landblock whose (valid) box contains the point, faces inclusive, else the identifier
  /// itself; for an outdoor identifier, the grid cell its coordinates fall in.
  [[nodiscard]] std::uint32_t current_cell(const common::WorldPosition& pose) const;

  // Read access to the stores (empty spans or null when nothing is stored).
  [[nodiscard]] std::span<const StaticAabbEntry> static_aabbs(std::uint32_t landblock_key) const;
  [[nodiscard]] std::span<const BuildingAabbEntry> building_aabbs(std::uint32_t cell) const;
  [[nodiscard]] std::span<const common::Triangle> building_triangles(std::uint32_t landblock_key) const;
  [[nodiscard]] std::span<const common::Triangle> cell_triangles(std::uint32_t cell) const;
  [[nodiscard]] const common::Aabb* cell_aabb(std::uint32_t cell) const;
  [[nodiscard]] std::span<const std::uint32_t> cell_portals(std::uint32_t cell) const;

  // ---- Collision against the stored geometry ----------------------------------------------------

  /// Sweeps a sphere from `pose` by `delta` against the static boxes of the pose's landblock and
  /// its eight neighbours (columns outer), first hit by t, list order on ties.
  [[nodiscard]] std::optional<StaticHit> sweep_sphere_against_statics(const common::WorldPosition& pose,
                                                                      const common::Vector3& delta,
                                                                      float radius) const;

  /// Sweeps a sphere from `start` to `end` against the meshes of `cells`; the smallest t wins,
  /// earlier cells on ties.
  [[nodiscard]] std::optional<TriangleHit> sweep_sphere_against_cell_mesh(std::span<const std::uint32_t> cells,
                                                                          const common::Vector3& start,
                                                                          const common::Vector3& end,
                                                                          float radius) const;

  // ---- Visibility -------------------------------------------------------------------------------

  /// The cells reachable from `start` over at most `max_depth` portal steps (breadth first).
  [[nodiscard]] CellSet render_set(std::uint32_t start, std::uint8_t max_depth) const;

  /// The cells a camera in `camera_cell` may see through `frustum`. Indoors: the camera cell and
  /// its direct neighbours whose box the frustum accepts (unboxed neighbours always). Outdoors:
  /// the camera cell and every boxed cell the frustum accepts that has a portal to the outdoors.
  [[nodiscard]] CellSet compute_visibility_with_frustum(std::uint32_t camera_cell,
                                                        const common::Frustum& frustum) const;

 private:
  // Snapshots write and read the stores below as they are.
  friend struct snapshot::detail::SceneAccess;

  explicit SpatialScene(std::shared_ptr<SpatialPhysics> physics);

  std::shared_ptr<SpatialPhysics> physics_;

  // Densely in pages: the bodies are, with the objects, most of the world's memory.
  common::PagedMap<SpatialBodyId, SpatialBody, absl::Hash<SpatialBodyId>> bodies_;
  std::uint64_t next_ephemeral_ = 1;

  // Entity index: landblock index key -> guids, and guid -> cell of the last position (all that
  // the bucket search needs; the object keeps the position itself).
  absl::flat_hash_map<std::uint32_t, absl::flat_hash_set<common::Guid>> entity_buckets_;
  absl::flat_hash_map<common::Guid, std::uint32_t> entity_cells_;

  absl::flat_hash_map<std::uint32_t, std::vector<StaticAabbEntry>> static_aabbs_;
  absl::flat_hash_map<std::uint32_t, std::vector<BuildingAabbEntry>> building_aabbs_;
  absl::flat_hash_map<std::uint32_t, std::vector<common::Triangle>> building_triangles_;
  // Ordered by cell identifier: a landblock's cells are one contiguous range, and overlapping
  // boxes resolve the same way on every run.
  std::map<std::uint32_t, common::Aabb> cell_aabbs_;
  absl::flat_hash_map<std::uint32_t, std::vector<common::Triangle>> cell_triangles_;
  absl::flat_hash_map<std::uint32_t, std::vector<std::uint32_t>> cell_portals_;
};

}  // namespace sorrelwick::world::spatial
