// SPDX-License-Identifier: MIT
// Scenarios of the spatial scene: body bookkeeping, the entity index, the geometry stores and
// portal visibility.

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "spatial_support.hpp"
#include "sorrelwick/common/frustum.hpp"
#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/world/spatial/visibility.hpp"

namespace sorrelwick::scenarios {

namespace {

using common::Aabb;
using common::Guid;
using common::Vector3;
using common::WorldPosition;
using spatial_support::at;
using spatial_support::basic_scene;
using spatial_support::instant;
using namespace world::spatial;

// Checks a spatial scene and the portal projection beside it by building small worlds in code and
// comparing the answers with values worked out by hand. The scene scenarios each start from their
// own basic_scene(), so no state passes from one to the next and they can run in any order. Within
// a scenario the order matters: later checks build on bodies, entities, boxes and portal links
// stored by earlier steps. The two projection scenarios need no scene and share only the identity
// matrix. The registration function at the end hands them all to the caller's list.
void ephemeral_ids_count_up_and_are_never_reused() {
  SpatialScene scene = basic_scene();
  const auto first = scene.register_ephemeral_body(at(0xA9B40019, 84, 7, 0), instant(1));
  const auto second = scene.register_ephemeral_body(at(0xA9B40019, 85, 7, 0), instant(1));
  Check::equal(first, SpatialBodyId::ephemeral(1), "first id");
  Check::equal(second, SpatialBodyId::ephemeral(2), "second id");
  Check::that(scene.retire_authoritative_body(second).has_value(), "retiring the second body returns it");
  const auto third = scene.register_ephemeral_body(at(0xA9B40019, 86, 7, 0), instant(1));
  // Only one body is still stored at this point, so an id derived from the body count would be 2
  // again. The expected 3 pins a counter that retirement doesn't turn back.
  Check::equal(third, SpatialBodyId::ephemeral(3), "the number of a retired body is not handed out again");

  const SpatialBody* body = scene.body(first);
  Check::that(body != nullptr, "the first body exists");
  Check::that(!body->authoritative_pose.has_value(), "an ephemeral body has no authoritative pose");
  Check::equal(body->sampling.mode, SpatialSampleMode::AuthoritativeOnly, "mode of a fresh body");
  Check::equal(body->contact, ContactState::Unknown, "contact of a fresh body");
  Check::equal(to_string(third), std::string("Ephemeral(3)"), "text form");
  // Three registrations less one retirement leave two views.
  Check::equal(scene.runtime_body_views().size(), std::size_t{2}, "views after one retirement");
}

// The upper 16 bits of a cell identifier name the landblock, one byte for each grid index. A
// search covers the centre landblock and those one step away in either index, and the lower 16
// bits of the centre have no influence.
void nearby_entities_span_adjacent_landblocks() {
  SpatialScene scene = basic_scene();
  const Guid a{0x50000001};
  const Guid b{0x50000002};
  scene.update_entity(a, 0x0A0A0001, at(0x0A0A0001, 10, 10, 0));
  scene.update_entity(b, 0x0B0A0001, at(0x0B0A0001, 10, 10, 0));
  // 0x0A0A and 0x0B0A differ by one in the first index, so a search centred on the first finds
  // both entities.
  Check::equal(scene.get_nearby_entities(0x0A0AFFFF), std::set<Guid>{a, b}, "from 0x0A0AFFFF");
  Check::equal(scene.get_nearby_entities(0x3232FFFF), std::set<Guid>{}, "from 0x3232FFFF");

  const Guid c{0x50000003};
  // With 0 as the cell argument the entity is filed by the cell inside its position, here
  // landblock 0xA9B4.
  scene.update_entity(c, 0, at(0xA9B40019, 84, 7, 0));
  Check::equal(scene.get_nearby_entities(0xA9B40001), std::set<Guid>{c}, "same landblock, another cell");
  Check::equal(scene.get_nearby_entities(0xA9B50100), std::set<Guid>{c}, "adjacent landblock, an interior cell");

  // Moving to a landblock two steps away takes the entity out of its old bucket.
  scene.update_entity(c, 0xA9B40019, at(0xABB40019, 84, 7, 0));
  // 0xAB - 0xA9 = 2, one step too far for this search. A stale entry in the old bucket would still
  // show up here.
  Check::equal(scene.get_nearby_entities(0xA9B40001), std::set<Guid>{}, "after moving away");
  Check::equal(scene.get_nearby_entities(0xAAB40001), std::set<Guid>{c}, "from between old and new");

  // Landblocks on the rim (index 0 or 255) are never searched, not even as the centre.
  const Guid rim{0x50000004};
  // The first index of 0x0005 is 0, which puts this entity on the rim. It is stored all the same;
  // the searches below are what pass over it.
  scene.update_entity(rim, 0, at(0x00050001, 10, 10, 0));
  Check::equal(scene.get_nearby_entities(0x00050001), std::set<Guid>{}, "centre on the rim");
  // The centre 0x0105 has index 1 and may be searched, but its neighbour with index 0 is skipped.
  Check::equal(scene.get_nearby_entities(0x01050001), std::set<Guid>{}, "neighbour on the rim");

  scene.remove_entity(a, 0x0A0A0001);
  Check::equal(scene.get_nearby_entities(0x0A0AFFFF), std::set<Guid>{b}, "after removal");
  // Removal has two effects to keep in step: the entity leaves its landblock bucket, and its own
  // recorded cell goes too.
  Check::that(!scene.indexed_entity_cell(a).has_value(), "removal drops the indexed position");
}

// Reconciling writes a server-style snapshot into a body. For a local player who is simulating, an
// unforced snapshot updates the authoritative pose, velocity and time but leaves the displayed
// pose and mode alone; a forced one overrides both. Bodies of other entities have no such
// protection.
void player_simulation_survives_unforced_snapshot() {
  SpatialScene scene = basic_scene();
  const auto player = SpatialBodyId::local_player(Guid{0x50000001});
  const WorldPosition simulated = at(0xA9B40019, 84, 7, 0);
  const WorldPosition snapshot = at(0xA9B40019, 90, 7, 0);
  // The first reconcile creates the body, so it must come before the body_mut calls, whose result
  // is dereferenced without a check.
  scene.reconcile_authoritative_body(player, simulated, {}, {}, false, instant(1));
  scene.body_mut(player)->sampling.mode = SpatialSampleMode::SimulatingMotionState;
  scene.body_mut(player)->contact = ContactState::Grounded;

  // The snapshot lies 6 units further along x than the simulated pose, so the checks below can
  // tell which of the two poses was kept.
  scene.reconcile_authoritative_body(player, snapshot, {1, 0, 0}, {0, 0, 1}, false, instant(2));
  const SpatialBody& kept = *scene.body(player);
  Check::equal(kept.pose, simulated, "unforced: the simulated pose stays");
  Check::equal(kept.sampling.mode, SpatialSampleMode::SimulatingMotionState, "unforced: mode stays");
  Check::that(kept.authoritative_pose == snapshot, "unforced: the authoritative pose moves");
  Check::equal(kept.velocity, Vector3{1, 0, 0}, "velocity from the snapshot");
  Check::that(kept.sampling.last_authoritative_update == instant(2), "instant recorded");
  Check::equal(kept.contact, ContactState::Grounded, "contact stays");

  // The same snapshot as before, now forced. Only the flag and the instant matter to the outcome,
  // since the authoritative pose was already there.
  scene.reconcile_authoritative_body(player, snapshot, {}, {}, true, instant(3));
  Check::equal(scene.body(player)->pose, snapshot, "forced: moves to the snapshot");
  Check::equal(scene.body(player)->sampling.mode, SpatialSampleMode::Suspended, "forced: suspended");

  // A remote entity's simulation is not protected: an unforced snapshot moves it.
  const auto remote = SpatialBodyId::entity(Guid{0x50000001});
  // The id carries the same Guid as the player's, so the difference in treatment comes from the
  // kind of id and not from its number.
  scene.reconcile_authoritative_body(remote, simulated, {}, {}, false, instant(1));
  scene.body_mut(remote)->sampling.mode = SpatialSampleMode::SimulatingVelocity;
  scene.reconcile_authoritative_body(remote, snapshot, {}, {}, false, instant(2));
  Check::equal(scene.body(remote)->pose, snapshot, "entity body follows the snapshot");
  // The snapshot also ends the velocity simulation: the mode falls back to the one a fresh body
  // has.
  Check::equal(scene.body(remote)->sampling.mode, SpatialSampleMode::AuthoritativeOnly, "entity body mode");
}

// A forced reposition must stop everything that could carry the body away from its new place:
// velocity, omega and motion state are cleared and sampling is suspended. Contact is the exception
// and survives, so the body is given a nonzero value for each of these first.
void forced_reset_freezes_moving_body() {
  SpatialScene scene = basic_scene();
  const auto id = SpatialBodyId::entity(Guid{0x50000009});
  scene.reconcile_authoritative_body(id, at(0xA9B40019, 84, 7, 0), {3, 0, 0}, {0, 0, 1}, false, instant(1));
  scene.body_mut(id)->sampling.mode = SpatialSampleMode::SimulatingVelocity;
  // A default snapshot is enough, because the check below asks only whether the optional holds a
  // value.
  scene.body_mut(id)->motion_state = world::entity::EntityMotionSnapshot{};
  Check::that(scene.apply_runtime_body_contact(id, ContactState::Airborne), "contact applies to a stored body");

  const WorldPosition target = at(0xA9B40020, 100, 20, 1);
  SpatialBody& reset = scene.apply_forced_reposition_reset(id, target, instant(5));
  Check::equal(reset.pose, target, "pose");
  Check::that(reset.authoritative_pose == target, "authoritative pose");
  Check::equal(reset.velocity, Vector3{}, "velocity");
  Check::equal(reset.omega, Vector3{}, "omega");
  Check::that(!reset.motion_state.has_value(), "motion state cleared");
  Check::equal(reset.sampling.mode, SpatialSampleMode::Suspended, "mode");
  Check::equal(reset.contact, ContactState::Airborne, "contact kept");

  const auto unknown = SpatialBodyId::entity(Guid{0x5000000A});
  // Applying contact to an unknown id reports false and stores nothing, whereas the reset further
  // down creates the body it doesn't find.
  Check::that(!scene.apply_runtime_body_contact(unknown, ContactState::Grounded), "no body, no contact");
  Check::that(scene.body(unknown) == nullptr, "applying contact creates nothing");
  Check::equal(scene.apply_forced_reposition_reset(unknown, target, instant(5)).contact, ContactState::Unknown,
               "a reset creates a missing body with unknown contact");
}

// An indoor position is resolved by the boxes that contain it, an outdoor one by the grid of its
// landblock. Ties and misses have fixed answers, so the result doesn't depend on the order of
// insertion.
void current_cell_in_stacked_boxes() {
  SpatialScene scene = basic_scene();
  // Outdoor cells are 24 units wide and numbered from 1 up each column of 8. Here the column is
  // floor(84 / 24) = 3 and the row floor(7 / 24) = 0, giving 3 x 8 + 0 + 1 = 25 = 0x19.
  Check::equal(scene.current_cell(at(0xA9B40000, 84, 7, 0)), std::uint32_t{0xA9B40019}, "outdoor (84, 7)");
  Check::equal(scene.current_cell(at(0, 84, 7, 0)), std::uint32_t{0}, "nowhere");

  // Boxes are in world coordinates, while positions are local to a landblock 192 units wide. Local
  // (50, 50) in 0x8602 is x = 134 x 192 + 50 = 25778 and y = 2 x 192 + 50 = 434, inside both
  // stacked boxes; z alone picks between them.
  scene.insert_cell_aabb(0x86020100, Aabb{{25770, 430, 0}, {25790, 450, 3}});
  scene.insert_cell_aabb(0x86020101, Aabb{{25770, 430, 3}, {25790, 450, 6}});
  scene.insert_cell_aabb(0x86020102, Aabb{{25800, 430, 0}, {25790, 450, 3}});  // invalid: min.x > max.x
  Check::equal(scene.current_cell(at(0x86020100, 50, 50, 1)), std::uint32_t{0x86020100}, "lower box at z 1");
  Check::equal(scene.current_cell(at(0x86020100, 50, 50, 5)), std::uint32_t{0x86020101}, "upper box at z 5");
  // The position already names the upper cell, yet the lower one is returned: the current
  // identifier doesn't break the tie, the smaller number does.
  Check::equal(scene.current_cell(at(0x86020101, 50, 50, 3)), std::uint32_t{0x86020100},
               "on the shared face, the lower-numbered cell");
  // Local (10, 10) is world (25738, 394), outside the boxes in both x and y.
  Check::equal(scene.current_cell(at(0x86020101, 10, 10, 1)), std::uint32_t{0x86020101},
               "inside no box: the identifier is kept");
}

// Links are directed and form a set per source cell, so repeating an insertion changes nothing.
void portal_inserted_twice_is_stored_once() {
  SpatialScene scene = basic_scene();
  scene.insert_cell_portal(0xA9B40100, 0xA9B40101);
  scene.insert_cell_portal(0xA9B40100, 0xA9B40101);
  const auto portals = scene.cell_portals(0xA9B40100);
  Check::equal(std::vector<std::uint32_t>(portals.begin(), portals.end()), std::vector<std::uint32_t>{0xA9B40101},
               "portal list");
  Check::that(scene.cell_portals(0xA9B40101).empty(), "the reverse direction is a separate link");
}

// Clearing works on whole landblocks. It removes the links that start or end there, the cell boxes
// and the cell triangles, and returns counts of the links and boxes.
void clearing_landblock_counts_links_and_boxes() {
  SpatialScene scene = basic_scene();
  scene.insert_cell_portal(0xA9B40100, 0xA9B40101);
  scene.insert_cell_portal(0xA9B40101, 0xA9B40100);
  scene.insert_cell_portal(0x86020100, 0x86020101);
  scene.insert_cell_aabb(0xA9B40100, Aabb{{0, 0, 0}, {1, 1, 1}});
  scene.insert_cell_aabb(0x86020100, Aabb{{0, 0, 0}, {1, 1, 1}});
  scene.insert_cell_triangle(0xA9B40100, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});

  const ClearedCells cleared = scene.clear_cells_for_landblock(0xA9B40000);
  // A to B and B to A are two directed links and count separately.
  Check::equal(cleared.portal_links, std::size_t{2}, "portal links removed");
  Check::equal(cleared.cell_boxes, std::size_t{1}, "cell boxes removed");
  Check::that(scene.cell_portals(0xA9B40100).empty() && scene.cell_aabb(0xA9B40100) == nullptr &&
                  scene.cell_triangles(0xA9B40100).empty(),
              "the landblock's cells are gone");
  Check::that(scene.cell_portals(0x86020100).size() == 1 && scene.cell_aabb(0x86020100) != nullptr,
              "the 0x8602 entries stay");

  // Links from other landblocks into the cleared one are removed too, and count.
  scene.insert_cell_portal(0x86020100, 0xA9B40100);
  scene.insert_cell_portal(0x86020102, 0xA9B40105);
  // The low bits 0x0123 are ignored: any cell identifier selects its whole landblock.
  const ClearedCells again = scene.clear_cells_for_landblock(0xA9B40123);
  Check::equal(again.portal_links, std::size_t{2}, "inbound links removed");
  Check::equal(again.cell_boxes, std::size_t{0}, "no boxes left to remove");
  // This cell held two links, to 0x86020101 and to 0xA9B40100; only the second pointed into the
  // cleared landblock.
  Check::equal(scene.cell_portals(0x86020100).size(), std::size_t{1}, "the other link of 0x86020100 stays");
  Check::that(scene.cell_portals(0x86020102).empty(), "a list left empty is dropped");
}

// Boxes are filed under an outdoor grid cell, and a query gathers the collidable ones from the
// pose's cell and its neighbours. Clearing goes by the landblock stored in the entry instead, so
// the two lookups can disagree about where a box belongs.
void building_boxes_found_from_neighbouring_grid_cell() {
  SpatialScene scene = basic_scene();
  const BuildingAabbEntry wall{Aabb{{192, 384, 0}, {200, 390, 4}}, 0x01020000, 0x02001234, 7, 1, true};
  BuildingAabbEntry ghost = wall;
  ghost.collidable = false;
  ghost.source_id = 0x02009999;
  scene.insert_building_aabb(0x01020012, wall);
  scene.insert_building_aabb(0x01020012, ghost);

  // Column and row come from the cell number less one: 0x12 gives 17 = 2 x 8 + 1, column 2, row 1,
  // and 0x0A gives 9 = 1 x 8 + 1, column 1, row 1. They are adjacent. The ghost is filed in the
  // same cell and drops out only because it isn't collidable.
  const auto near = scene.building_aabbs_near_pose(at(0x0102000A, 30, 30, 0));
  Check::that(near.size() == 1 && near[0] == wall, "the collidable box of a neighbouring grid cell, alone");
  Check::that(scene.building_aabbs_near_pose(at(0x01020003, 1, 50, 0)).empty(), "two grid columns away: nothing");
  // 0x01020009 follows 0x01020008 in numbering but is the bottom of the next column, far from the
  // top of column 0: the neighbourhood is taken on the grid, not on the index.
  scene.insert_building_aabb(0x01020009, wall);
  // Cell 8 is column 0, row 7, and cell 9 is column 1, row 0. Adding 1 to the cell number would
  // wrongly join them.
  Check::that(scene.building_aabbs_near_pose(at(0x01020008, 1, 190, 0)).empty(), "no wrap from row 7 to row 0");
  // Cell 1 is column 0, row 0, next to cell 9. The boxes under 0x12 are in column 2 and stay out
  // of the count.
  Check::equal(scene.building_aabbs_near_pose(at(0x01020001, 1, 1, 0)).size(), std::size_t{1},
               "the next column's bottom cell is a neighbour of this column's bottom cell");

  // Clearing matches the owning landblock wherever the box is filed.
  BuildingAabbEntry foreign = wall;
  foreign.landblock_id = 0x01030000;
  scene.insert_building_aabb(0x01020012, foreign);
  scene.insert_building_triangle(0x01020000, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  // The three are the wall and the ghost under 0x12 and the wall under 0x09. Clearing, unlike the
  // query, takes entries that aren't collidable too.
  Check::equal(scene.clear_building_aabbs_for_landblock(0x01020000), std::size_t{3}, "entries removed");
  Check::that(scene.building_triangles(0x01020000).empty(), "building triangles removed");
  const auto left = scene.building_aabbs(0x01020012);
  Check::that(left.size() == 1 && left[0] == foreign, "a box owned by another landblock stays");
}

// ---- Visibility -------------------------------------------------------------------------------

constexpr std::uint32_t kA = 0xA9B40100;
constexpr std::uint32_t kB = 0xA9B40101;
constexpr std::uint32_t kC = 0xA9B40102;

// Depth counts portal steps from the start cell, which is itself in the set at depth 0. The links
// run both ways, so the walk meets cells it has already visited, and each appears once.
void portal_chain_render_set_by_depth() {
  SpatialScene scene = basic_scene();
  scene.insert_cell_portal(kA, kB);
  scene.insert_cell_portal(kB, kA);
  scene.insert_cell_portal(kB, kC);
  scene.insert_cell_portal(kC, kB);
  Check::equal(scene.render_set(kA, 0), CellSet{kA}, "from A, depth 0");
  Check::equal(scene.render_set(kA, 1), (CellSet{kA, kB}), "from A, depth 1");
  Check::equal(scene.render_set(kA, 2), (CellSet{kA, kB, kC}), "from A, depth 2");
  Check::equal(scene.render_set(kB, 1), (CellSet{kA, kB, kC}), "from B, depth 1");
  // Cell 0 stands for nowhere and yields an empty set whatever the depth, not a set holding 0.
  Check::equal(scene.render_set(0, 5), CellSet{}, "from nowhere");
}

// A frustum whose only working plane keeps x >= 0 (the others accept everything).
common::Frustum half_space_x_positive() {
  common::Frustum f;
  f.planes[0] = common::Plane{{1, 0, 0}, 0};
  return f;
}

// From an interior cell, visibility takes the camera cell and its direct portal neighbours. A
// neighbour with a box must meet the frustum; one without a box can't be tested and is kept.
void indoor_camera_sees_interior_neighbours() {
  SpatialScene scene = basic_scene();
  const std::uint32_t unboxed = 0xA9B40103;
  const std::uint32_t behind = 0xA9B40104;
  scene.insert_cell_aabb(kA, Aabb{{0, 0, 0}, {10, 10, 5}});
  scene.insert_cell_aabb(kB, Aabb{{10, 0, 0}, {20, 10, 5}});
  scene.insert_cell_aabb(behind, Aabb{{-20, 0, 0}, {-10, 10, 5}});
  scene.insert_cell_portal(kA, kB);
  scene.insert_cell_portal(kA, unboxed);
  scene.insert_cell_portal(kA, behind);
  // kC has no box either, so the frustum couldn't reject it. It is missing from the expected set
  // only because it is two portals away.
  scene.insert_cell_portal(kB, kC);  // two steps away
  Check::equal(scene.compute_visibility_with_frustum(kA, half_space_x_positive()), (CellSet{kA, kB, unboxed}),
               "camera cell, the interior neighbour in view and the unboxed neighbour");
  // The link between kA and this cell was inserted in one direction only, so from here there are
  // no neighbours to add.
  Check::equal(scene.compute_visibility_with_frustum(behind, half_space_x_positive()), CellSet{behind},
               "the camera cell is kept even outside the frustum");
}

// From an outdoor cell there are no links to follow, so the scene's portal lists are searched for
// cells with a link to the outside. Such a cell is visible if its box also meets the frustum. Each
// cell below but the two expected ones fails exactly one of these conditions.
void outdoor_camera_sees_only_cells_with_exits() {
  SpatialScene scene = basic_scene();
  const std::uint32_t camera = 0xA9B40019;
  const std::uint32_t with_exit = kA;
  const std::uint32_t no_portals = kB;
  const std::uint32_t interior_only = kC;
  const std::uint32_t exit_out_of_view = 0xA9B40103;
  Check::equal(scene.compute_visibility_with_frustum(camera, half_space_x_positive()), CellSet{camera},
               "no portal lists at all");
  scene.insert_cell_aabb(with_exit, Aabb{{1, 0, 0}, {2, 1, 1}});
  scene.insert_cell_aabb(no_portals, Aabb{{3, 0, 0}, {4, 1, 1}});
  scene.insert_cell_aabb(interior_only, Aabb{{5, 0, 0}, {6, 1, 1}});
  scene.insert_cell_aabb(exit_out_of_view, Aabb{{-6, 0, 0}, {-5, 1, 1}});
  scene.insert_cell_portal(with_exit, 0xA9B4FFFF);
  // This cell leads to one with an exit but has none itself; exits aren't passed on through
  // neighbours.
  scene.insert_cell_portal(interior_only, with_exit);
  scene.insert_cell_portal(exit_out_of_view, 0xA9B4FFFE);
  // An entry ending in 0xFFFE leads outside as well as one ending in 0xFFFF.
  const std::uint32_t other_exit = 0xA9B40104;
  scene.insert_cell_aabb(other_exit, Aabb{{7, 0, 0}, {8, 1, 1}});
  // The interior link goes in first, so a search that looked only at the first entry would miss
  // the exit behind it.
  scene.insert_cell_portal(other_exit, kA);
  scene.insert_cell_portal(other_exit, 0xA9B4FFFE);
  Check::equal(scene.compute_visibility_with_frustum(camera, half_space_x_positive()),
               (CellSet{camera, with_exit, other_exit}), "visible set");
  Check::equal(scene.compute_visibility_with_frustum(0, half_space_x_positive()), CellSet{}, "camera nowhere");
}

constexpr ViewProjection kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// With the identity matrix w is 1, and the near plane lies at z = -1. One vertex is behind it and
// two are in front, so clipping replaces the one by two intersections and the triangle becomes a
// quadrilateral.
void near_plane_clip_emits_four_points() {
  const std::array<Vector3, 3> triangle{Vector3{0, 0, -2}, Vector3{1, 0, 2}, Vector3{0, 1, 2}};
  const auto projected = pview_project_polygon(triangle, kIdentity);
  // Both cut edges run from z = -2 to z = 2 and cross z = -1 at (2 - 1) / 4 = 0.25 of their
  // length, giving (0, 0.25) and (0.25, 0). The output starts with the edge that closes the
  // polygon, from the last vertex to the first. The vertices at z = 2 stay, so nothing is clipped
  // at a far plane.
  const std::vector<NdcPoint> expected{{0, 0.25F}, {0.25F, 0}, {1, 0}, {0, 1}};
  Check::that(projected.size() == expected.size(), fmt::format("four points, got {}", projected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    support::expect_float(projected[i].x, expected[i].x, fmt::format("point {} x", i));
    support::expect_float(projected[i].y, expected[i].y, fmt::format("point {} y", i));
    Check::that(std::isfinite(projected[i].x) && std::isfinite(projected[i].y) && std::fabs(projected[i].x) <= 1 &&
                    std::fabs(projected[i].y) <= 1,
                fmt::format("point {} finite and within [-1, 1]", i));
  }
}

// Covers the cases without a crossing edge: wholly in front, wholly behind, too few vertices, and
// a w of zero.
void projection_of_front_back_and_short_polygons() {
  const std::array<Vector3, 3> front{Vector3{0.5F, -0.25F, 0}, Vector3{-0.5F, 0.75F, 0.5F}, Vector3{0, 0, 1}};
  const auto projected = pview_project_polygon(front, kIdentity);
  Check::that(projected.size() == 3, "a triangle in front keeps its three points");
  for (std::size_t i = 0; i < 3; ++i) {
    Check::equal(projected[i], NdcPoint{front[i].x, front[i].y}, "in order, x and y unchanged");
  }
  // The nearest vertex has z = -1.5, still behind the plane at -1, so no edge crosses it and no
  // point is left.
  const std::array<Vector3, 3> behind{Vector3{0, 0, -2}, Vector3{1, 0, -3}, Vector3{0, 1, -1.5F}};
  Check::that(pview_project_polygon(behind, kIdentity).empty(), "a triangle behind the near plane vanishes");
  const std::array<Vector3, 2> segment{Vector3{0, 0, 0}, Vector3{1, 0, 0}};
  Check::that(pview_project_polygon(segment, kIdentity).empty(), "two vertices are no polygon");
  // A matrix whose w is 0 everywhere would divide by zero: nothing is projected.
  ViewProjection flat = kIdentity;
  flat[15] = 0;
  flat[11] = 0;
  flat[10] = 1;
  // This adds 1 to z, so the front triangle gets z values of 1, 1.5 and 2. That keeps it in front
  // of the near plane, and the empty result comes from the zero w, not from clipping.
  flat[14] = 1;
  Check::that(pview_project_polygon(front, flat).empty(), "points at infinity give an empty result");
}

}  // namespace

// Appends to the list without clearing it, so several registration functions can fill the same
// one. The scenario functions are local to this source file and are reached only through these
// entries: a new one has to be added here to run. Names repeat the function name after the prefix
// "spatial/".
void register_spatial_scene_scenarios(std::vector<Scenario>& out) {
  out.push_back({"spatial/ephemeral_ids_count_up_and_are_never_reused", ephemeral_ids_count_up_and_are_never_reused});
  out.push_back({"spatial/nearby_entities_span_adjacent_landblocks", nearby_entities_span_adjacent_landblocks});
  out.push_back({"spatial/player_simulation_survives_unforced_snapshot", player_simulation_survives_unforced_snapshot});
  out.push_back({"spatial/forced_reset_freezes_moving_body", forced_reset_freezes_moving_body});
  out.push_back({"spatial/current_cell_in_stacked_boxes", current_cell_in_stacked_boxes});
  out.push_back({"spatial/portal_inserted_twice_is_stored_once", portal_inserted_twice_is_stored_once});
  out.push_back({"spatial/clearing_landblock_counts_links_and_boxes", clearing_landblock_counts_links_and_boxes});
  out.push_back({"spatial/building_boxes_found_from_neighbouring_grid_cell",
                 building_boxes_found_from_neighbouring_grid_cell});
  out.push_back({"spatial/portal_chain_render_set_by_depth", portal_chain_render_set_by_depth});
  out.push_back({"spatial/indoor_camera_sees_interior_neighbours", indoor_camera_sees_interior_neighbours});
  out.push_back({"spatial/outdoor_camera_sees_only_cells_with_exits", outdoor_camera_sees_only_cells_with_exits});
  out.push_back({"spatial/near_plane_clip_emits_four_points", near_plane_clip_emits_four_points});
  out.push_back({"spatial/projection_of_front_back_and_short_polygons", projection_of_front_back_and_short_polygons});
}

}  // namespace sorrelwick::scenarios
