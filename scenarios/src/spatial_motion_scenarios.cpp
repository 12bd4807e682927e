// SPDX-License-Identifier: MIT
// Scenarios of collision and motion: sweeps against boxes and triangles, the clamps, the floor
// query, the integrators and the built-in physics engine.

#include <array>
#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

#include "spatial_support.hpp"
#include "sorrelwick/common/triangle.hpp"
#include "sorrelwick/world/spatial/box_sweep.hpp"
#include "sorrelwick/world/spatial/clamps.hpp"
#include "sorrelwick/world/spatial/kinematics.hpp"
#include "sorrelwick/world/spatial/triangle_sweep.hpp"

namespace sorrelwick::scenarios {

namespace {

using common::Aabb;
using common::Guid;
using common::Triangle;
using common::Vector3;
using common::WorldPosition;
using spatial_support::at;
using spatial_support::basic_scene;
using spatial_support::expect_near;
using spatial_support::instant;
using namespace world::spatial;

// Angles are in radians and single precision, to match the floats the pose and solver calls take.
constexpr float kPi = std::numbers::pi_v<float>;
// As used below, heading 0 faces -x, kHalfPi faces +y and kPi faces +x, so a heading grows
// clockwise seen from above. A positive omega.z turns a body the same way.
constexpr float kHalfPi = kPi / 2;

// Landblock (1, 1): world x = 192 + local x, y = 192 + local y. Local (7, 10) is world (199, 202).
constexpr std::uint32_t kCell = 0x01010001;
// A building box whose west face is at world x 200.
const BuildingAabbEntry kWall{Aabb{{200, 200, -1}, {204, 204, 3}}, 0x01010000, 0x02001234, 0, 0, true};

// The start is world (199, 202, 0) and the move is 5 m along +x. The box face at x 200 is grown by
// the sweep's default radius of 0.4 to 199.6, so the centre meets it after 0.6 m: t = 0.6 / 5 =
// 0.12, a fraction of the move and not a distance.
void sweep_hits_box_at_t_0_12() {
  const std::array<BuildingAabbEntry, 1> boxes{kWall};
  const auto hit = sweep_sphere_against_aabbs(boxes, at(kCell, 7, 10, 0), {5, 0, 0});
  Check::that(hit.has_value(), "a sweep into the face hits");
  // 199.6 is not exact in single precision, so t lands a few ulp above 0.12.
  expect_near(hit->t, 0.12F, 1e-5F, "t");
  Check::equal(hit->normal, Vector3{-1, 0, 0}, "normal");
  Check::that(hit->entry == kWall, "the hit carries the entry");

  // Local y 20 is world y 212. The grown box ends at y 204.4, so the path runs past it although
  // its x range crosses the box.
  Check::that(!sweep_sphere_against_aabbs(boxes, at(kCell, 7, 20, 0), {5, 0, 0}), "beside the box: no hit");
  Check::that(!sweep_sphere_against_aabbs({}, at(kCell, 7, 10, 0), {5, 0, 0}), "empty list: no hit");
  Check::that(!sweep_sphere_against_aabbs(boxes, at(kCell, 7, 10, 0), {1e-6F, 0, 0}), "stationary: no hit");
  // The path runs from world (199, 198) to (199, 203). Its y range overlaps the box but x stays at
  // 199, 0.6 m short of the grown face at 199.6. A sweep that tested y without also requiring
  // overlap in x would report a false hit here.
  Check::that(!sweep_sphere_against_aabbs(boxes, at(kCell, 7, 6, 0), {0, 5, 0}),
              "parallel to the face 1 m away: not shortened");
  BuildingAabbEntry ghost = kWall;
  // The ghost differs from kWall in this flag alone, so the missing hit below can only come from
  // the flag and not from the geometry.
  ghost.collidable = false;
  const std::array<BuildingAabbEntry, 1> ghosts{ghost};
  Check::that(!sweep_sphere_against_aabbs(ghosts, at(kCell, 7, 10, 0), {5, 0, 0}), "non-collidable: no hit");

  // A body standing on a floor box starts inside its grown box and is not blocked by it.
  const std::array<StaticAabbEntry, 1> floor{StaticAabbEntry{Aabb{{190, 190, -1}, {210, 210, 0}}, 9}};
  Check::that(!sweep_sphere_against_static_aabbs(floor, at(kCell, 7, 10, 0), {3, 0, 0}, 0.4F),
              "standing on a floor box");
  // Two identical boxes are hit at the same t. The checks look at the impact centre and not at
  // which of the two entries is reported, so the order of ties stays open. Unlike the building
  // sweep above, this call is given its radius explicitly.
  const std::array<StaticAabbEntry, 2> statics{StaticAabbEntry{kWall.aabb, 1}, StaticAabbEntry{kWall.aabb, 2}};
  const auto s = sweep_sphere_against_static_aabbs(statics, at(kCell, 7, 10, 0), {5, 0, 0}, 0.4F);
  Check::that(s.has_value(), "static sweep hits");
  // The centre is start plus t times the move in world coordinates: 199 + 0.12 * 5 = 199.6. It is
  // the centre of the sphere, not the point on the face at x 200.
  expect_near(s->center, {199.6F, 202, 0}, 1e-4F, "centre at impact");
}

// The scene first gathers boxes by the landblock they are filed under and then sweeps them. Both
// halves use the same pose, box, move and radius, and differ only in the filing landblock, so the
// second result shows that gathering depends on filing and not on how close the box is.
void static_sweep_gathers_neighbouring_landblocks() {
  SpatialScene scene = basic_scene();
  // The pose is in landblock (1, 1); the box is filed under landblock (2, 1) but lies in its way.
  scene.insert_static_aabb(0x02010000, StaticAabbEntry{Aabb{{380, 200, -1}, {390, 204, 3}}, 5});
  const WorldPosition pose = at(kCell, 180, 10, 0);  // world x 372
  const auto hit = scene.sweep_sphere_against_statics(pose, {10, 0, 0}, 0.5F);
  Check::that(hit.has_value(), "a box filed under the neighbouring landblock is swept");
  // The face at world x 380 grown by 0.5 lies at 379.5, which is 7.5 m from the start at 372. Over
  // a 10 m move that gives t = 7.5 / 10 = 0.75.
  support::expect_float(hit->t, 0.75F, "t");
  // The same box filed two landblocks away is never gathered.
  SpatialScene far = basic_scene();
  // The pose is in column 1 of the landblock map and this entry is filed in column 3. The search
  // reaches one landblock to either side, so a box that extends far beyond its own landblock has
  // to be filed near the places where it should block.
  far.insert_static_aabb(0x03010000, StaticAabbEntry{Aabb{{380, 200, -1}, {390, 204, 3}}, 5});
  Check::that(!far.sweep_sphere_against_statics(pose, {10, 0, 0}, 0.5F), "two landblocks away: not gathered");
}

// A wall in the plane x = 5 facing -x, 4 m wide and 4 m tall.
const Triangle kWallTri{{5, -2, 0}, {5, 2, 4}, {5, 2, 0}};

// The triangle sweep takes a start point and an end point, whereas the box sweeps take a pose and
// a displacement. The first path crosses the plane x = 5 at y 1, z 1. At y 1 the triangle covers z
// from 0 to 3, so the crossing is in the interior and no edge or corner test decides it.
void triangle_sweep_through_past_and_parallel() {
  const std::array<Triangle, 1> wall{kWallTri};
  const auto hit = sweep_sphere_against_triangles(wall, {0, 1, 1}, {10, 1, 1}, 0.5F);
  Check::that(hit.has_value(), "through the interior: hit");
  // The sphere touches when its centre is one radius in front of the plane: x = 5 - 0.5 = 4.5, and
  // 4.5 / 10 = 0.45. The contact below is on the plane itself, at x 5, half a metre ahead of that
  // centre.
  support::expect_float(hit->t, 0.45F, "t at which the sphere reaches the plane");
  Check::equal(hit->normal, Vector3{-1, 0, 0}, "normal turned towards the start");
  expect_near(hit->contact, {5, 1, 1}, 1e-5F, "contact");

  Check::that(!sweep_sphere_against_triangles(wall, {0, 7, 1}, {10, 7, 1}, 0.5F), "5 m past the edge: miss");
  // The centre stays at x 4, 1 m from the plane and so outside the 0.5 radius. The path has no
  // component along the normal, the case in which a division by the approach speed would fail.
  Check::that(!sweep_sphere_against_triangles(wall, {4, -5, 1}, {4, 5, 1}, 0.5F), "parallel to the wall: miss");
  // At x 4.7 the centre is 0.3 m from the plane, inside the radius of 0.5. Start and end are
  // equal, so overlap at the start has to be found without relying on any motion.
  const auto touching = sweep_sphere_against_triangles(wall, {4.7F, 1, 1}, {4.7F, 1, 1}, 0.5F);
  Check::that(touching.has_value() && touching->t == 0.0F, "stationary within the radius: t = 0");

  SpatialScene scene = basic_scene();
  scene.insert_cell_triangle(0x01010100, Triangle{{8, -2, 0}, {8, 2, 4}, {8, 2, 0}});
  scene.insert_cell_triangle(0x01010101, kWallTri);
  // The cell with the farther wall comes first, and the middle cell has no triangles. The wall at
  // x 8 would give t = 7.5 / 10 = 0.75, so returning the first hit found, or letting the empty
  // cell end the search, would fail the check for 0.45.
  const std::array<std::uint32_t, 3> cells{0x01010100, 0x01010102, 0x01010101};
  const auto mesh_hit = scene.sweep_sphere_against_cell_mesh(cells, {0, 1, 1}, {10, 1, 1}, 0.5F);
  Check::that(mesh_hit.has_value(), "cell mesh sweep hits");
  support::expect_float(mesh_hit->t, 0.45F, "the nearer wall wins whatever the cell order");
  // The scene still holds both walls at this point. Only cells named in the list are searched, so
  // an empty list gives no hit.
  Check::that(!scene.sweep_sphere_against_cell_mesh({}, {0, 1, 1}, {10, 1, 1}, 0.5F), "no cells, no hit");
}

void floor_height_under_ceiling() {
  // The query point (2, 2) lies under both horizontal triangles, since x + y is below 10. Winding
  // then decides: vertices that run counter-clockwise seen from above make a floor. Ignoring the
  // winding would make the answer 4 instead of 0.
  const std::array<Triangle, 3> floors{
      Triangle{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}},
      Triangle{{0, 0, 4}, {0, 10, 4}, {10, 0, 4}},   // clockwise seen from above: faces down
      Triangle{{0, 0, 0}, {0, 10, 0}, {0, 0, 10}},   // a vertical wall: never a floor
  };
  Check::equal(support::describe(highest_floor_z_under(floors, 2, 2, 5)), std::string("0"),
               "a downward-facing triangle at 4 is no floor");
  // Same two heights as before, but the upper triangle now has its last two vertices swapped and
  // faces up, so it counts as a floor.
  const std::array<Triangle, 2> walkable{
      Triangle{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}},
      Triangle{{0, 0, 4}, {10, 0, 4}, {0, 10, 4}},
  };
  Check::equal(support::describe(highest_floor_z_under(walkable, 2, 2, 5)), std::string("4"), "ceiling 5");
  // The floor at 4 is above the ceiling of 2 and drops out, which leaves the one at 0. The ceiling
  // is what keeps a body on a lower storey from being lifted to the storey above.
  Check::equal(support::describe(highest_floor_z_under(walkable, 2, 2, 2)), std::string("0"), "ceiling 2");
  // No triangle covers (20, 20), and the result is then an empty value rather than a height of 0,
  // which would look like a real floor.
  Check::equal(support::describe(highest_floor_z_under(walkable, 20, 20, 5)), std::string("nothing"),
               "outside every triangle");
}

// The clamp keeps the body's centre at least one radius inside the box on x and y. When the box is
// narrower than the body's diameter on an axis no such range exists, and that axis falls back to
// the box centre while the other axis is clamped as usual.
void narrow_cell_box_collapses_axis() {
  // Landblock (0, 0) cell, so local and world coordinates agree.
  const Aabb narrow{{10, 0, 0}, {10.6F, 20, 3}};
  const WorldPosition pose = at(0x00000100, 10.2F, 10, 1);
  // The x width is 0.6, less than twice the radius of 0.4. The limits would be 10.4 and 10.2,
  // which are in reverse order, so the target becomes the centre 10.3 and the requested 0.5
  // shrinks to about 0.1.
  const Vector3 d = clamp_delta_to_cell_interior(pose, {0.5F, 1, 0.25F}, narrow, 0.4F);
  support::expect_float(10.2F + d.x, 10.3F, "x collapses to the box centre");
  support::expect_float(d.y, 1.0F, "the wide y axis keeps its motion");
  support::expect_float(d.z, 0.25F, "z unchanged");

  const Aabb room{{0, 0, 0}, {20, 20, 3}};
  // The end point (11, 8) lies within the allowed range of 0.4 to 19.6 on both axes. The exact
  // comparison requires the delta to come back without rounding from a trip through absolute
  // coordinates.
  Check::equal(clamp_delta_to_cell_interior(at(0x00000100, 10, 10, 0), {1, -2, 0}, room, 0.4F), Vector3{1, -2, 0},
               "well inside: unchanged");
  // The unclamped end would be x 21.5. The limit is 20 - 0.4 = 19.6, so about 0.1 m of the
  // requested 2 m is left.
  const Vector3 blocked = clamp_delta_to_cell_interior(at(0x00000100, 19.5F, 10, 0), {2, 0, 0}, room, 0.4F);
  support::expect_float(19.5F + blocked.x, 19.6F, "stopped at max - radius");
  // Here min.x is greater than max.x. Such a box gives no usable limits, so the delta is returned
  // as it was rather than being forced to a centre that means nothing.
  const Aabb invalid{{5, 0, 0}, {4, 20, 3}};
  Check::equal(clamp_delta_to_cell_interior(pose, {9, 9, 9}, invalid, 0.4F), Vector3{9, 9, 9}, "invalid box");
}

void entity_clamp_stops_between_1_59_and_1_6() {
  const WorldPosition origin = at(0x00000100, 0, 0, 0);
  // The obstacle at (3, 0) has radius 1 and the body 0.4, so the centres may come no closer than
  // 1.4 and head-on contact is at x 1.6. The move has to end just short of that, and the result
  // must be the same for either value of the mesh flag.
  for (const bool mesh : {false, true}) {
    const std::array<EntityObstacle, 1> obstacle{EntityObstacle{3, 0, 1, mesh}};
    const Vector3 d = clamp_delta_against_entities(obstacle, origin, {2, 0, 0}, 0.4F);
    Check::that(d.x > 1.59F && d.x < 1.6F && d.y == 0 && d.z == 0,
                fmt::format("head-on (mesh flag {}): got {}", mesh, d));
  }
  const std::array<EntityObstacle, 1> obstacle{EntityObstacle{3, 0, 1, false}};
  // Grazing: the path is tangent to the combined circle. The move keeps its tangential component
  // and is not pushed away from the obstacle.
  const Vector3 graze = clamp_delta_against_entities(obstacle, at(0x00000100, 0, 1.4F, 0), {6, 0, 0.5F}, 0.4F);
  expect_near(graze, {6, 0, 0.5F}, 1e-4F, "grazing keeps going");
  support::expect_float(graze.z, 0.5F, "vertical motion is never clamped");

  // Overlapping: motion towards the obstacle is lost at once, sideways motion kept.
  const WorldPosition inside = at(0x00000100, 2, 0, 0);
  // The body is 1 m from the obstacle's centre, closer than 1.4. The direction to the obstacle is
  // +x, so the x part of (1, 1) is removed and the y part stays.
  const Vector3 towards = clamp_delta_against_entities(obstacle, inside, {1, 1, 0}, 0.4F);
  expect_near(towards, {0, 1, 0}, 1e-6F, "overlapping: only the tangential part remains");
  // Moving apart is not blocked, so overlapping bodies can separate.
  Check::equal(clamp_delta_against_entities(obstacle, inside, {-1, 0, 0}, 0.4F), Vector3{-1, 0, 0},
               "overlapping and moving away");
  Check::equal(clamp_delta_against_entities({}, origin, {2, 0, 0}, 0.4F), Vector3{2, 0, 0}, "no obstacles");
}

void wall_clamp_stops_and_slides() {
  // The floor triangle lies across the body's path at foot height. It is in the list to show that
  // a horizontal surface does not act as a wall, which would stop a walking body on its own floor.
  const std::array<Triangle, 2> walls{kWallTri, Triangle{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}};  // + a floor
  const WorldPosition pose = at(0x00000100, 0, 1, 0);
  const Vector3 head_on = clamp_delta_against_cell_walls(walls, pose, {8, 0, 0.5F}, 0.5F, 2.0F);
  // Contact is at x = 5 - 0.5 = 4.5, and the clamp keeps a 1 mm gap, giving 4.499. The gap means
  // the next step does not begin already in contact because of rounding.
  support::expect_float(head_on.x, 4.499F, "stopped 1 mm short of touching", 8);
  Check::that(head_on.y == 0 && head_on.z == 0.5F, "no sideways motion; vertical kept");

  const Vector3 oblique = clamp_delta_against_cell_walls(walls, pose, {8, 1, 0}, 0.5F, 2.0F);
  // The wall removes the motion along its normal and leaves the motion along its surface. Of (8,
  // 1) the x part ends before 4.5, while nearly the full 1 m of y survives, including the share
  // left over after contact.
  Check::that(oblique.x < 4.5F && oblique.y > 0.99F, fmt::format("oblique: slides along the wall, got {}", oblique));

  // Touching the wall and stepping away is not blocked.
  const WorldPosition touching = at(0x00000100, 4.6F, 1, 0);
  Check::equal(clamp_delta_against_cell_walls(walls, touching, {-1, 0, 0}, 0.5F, 2.0F), Vector3{-1, 0, 0},
               "stepping away from a touching wall");
  // A wall entirely above the body's head is ignored.
  const WorldPosition below = at(0x00000100, 0, 1, -10);
  Check::equal(clamp_delta_against_cell_walls(walls, below, {8, 0, 0}, 0.5F, 2.0F), Vector3{8, 0, 0},
               "wall above the head");
}

// ---- Kinematics --------------------------------------------------------------------------------

float heading_of(const WorldPosition& p) { return p.rotation.to_heading(); }

// A free body is turned first and then moved by its turned velocity for the whole step. The
// velocity (0, 18, 0) turned by pi/2 becomes (18, 0, 0), and one second of it ends at (18, 0, 0).
// Moving before turning would end at (0, 18, 0), and following the arc would end near (11.5, 11.5,
// 0).
void free_body_ends_at_18_0_0_facing_180() {
  const BodyProjectionInput input{SpatialBodyId::entity(Guid{0x50000001}), at(0x12340000, 0, 0, 0),
                                  SolveProjectionBasis{SolveProjectionBasis::Velocity{{0, 18, 0}, {0, 0, kHalfPi}}},
                                  ContactState::Airborne};
  const SolvedBodyKinematics out = advance_body_kinematics(input, 1.0F);
  expect_near(out.pose.coords, {18, 0, 0}, 1e-5F, "position");
  // This integrator leaves the identifier alone even when its low half is 0. The grounded
  // integrator below fills in the outdoor cell instead.
  Check::equal(out.pose.landblock_id, std::uint32_t{0x12340000}, "the cell identifier is kept");
  expect_near(heading_of(out.pose), kPi, 1e-5F, "heading 180 degrees");
  expect_near(out.velocity, {18, 0, 0}, 1e-5F, "the velocity turned with the body");
  Check::equal(out.omega, Vector3{0, 0, kHalfPi}, "omega");
  Check::equal(out.contact, ContactState::Airborne, "contact passes through");
  Check::that(!out.drive_mode.has_value(), "no drive mode");
  Check::equal(advance_body_kinematics(input, 0.0F).pose, input.pose, "a zero step leaves the pose");
}

// The desired velocity is in the body's own frame, where +x is forward. It is rotated by the
// heading at the start of the step, so at pi/2 the 2 m/s forward become 2 m/s along +y. The turn
// affects the final heading but not this step's path, the reverse of the free body's order.
void grounded_body_walks_forward_while_turning() {
  const BodyProjectionInput input{SpatialBodyId::entity(Guid{0x50000002}), at(0x01020000, 10, 20, 0),
                                  std::nullopt, ContactState::Grounded};
  const SolvedBodyKinematics out = advance_grounded_body_kinematics(input, {2, 0, 0}, {0, 0, 1}, 1.0F);
  expect_near(out.pose.coords, {10, 22, 0}, 1e-5F, "position");
  expect_near(heading_of(out.pose), kHalfPi + 1, 1e-5F, "heading");
  expect_near(out.velocity, {0, 2, 0}, 1e-5F, "velocity from the heading at the start of the step");
  // Outdoor cells are 24 m squares numbered from 1, eight to a column. The end point (10, 22) is
  // in column 0, row 0, which gives cell 1 in place of the 0 that the pose came in with.
  Check::equal(out.pose.landblock_id, std::uint32_t{0x01020001}, "the outdoor cell is re-derived");

  // A run while turning: the body moves in a straight line this step along its starting facing.
  const SolvedBodyKinematics run = advance_grounded_body_kinematics(input, {3.5F, 0, 0}, {0, 0, 0.75F}, 1.0F);
  expect_near(run.pose.coords, {10, 23.5F, 0}, 1e-5F, "run position");
  expect_near(heading_of(run.pose), kHalfPi + 0.75F, 1e-5F, "run heading");
  Check::equal(run.omega, Vector3{0, 0, 0.75F}, "omega is the desired one");

  // Walking west out of landblock (1, 2) crosses into landblock (0, 2).
  BodyProjectionInput west = input;
  west.pose = at(0x01020001, 1, 20, 0);
  west.pose.rotation = rotation_from_heading(0);  // facing west
  // Starting at x 1 and walking 2 m towards -x gives x -1 in landblock (1, 2). The pose is
  // renormalised into the landblock to the west, where the same point is 192 - 1 = 191.
  const SolvedBodyKinematics crossed = advance_grounded_body_kinematics(west, {2, 0, 0}, {}, 1.0F);
  Check::equal(crossed.pose.landblock_id >> 16, std::uint32_t{0x0002}, "landblock crossed");
  expect_near(crossed.pose.coords.x, 191, 1e-4F, "x in the new landblock");
}

// Under a grounded drive the displacement is applied as it is and the velocity is worked out from
// it: (0, 4.5, 1) over 0.1 s gives (0, 45, 10). The input has no projection basis and an unknown
// contact, so both the motion and the grounded result come from the drive.
void local_drive_moves_player_and_grounds_it() {
  SpatialScene scene = basic_scene();
  const auto player = SpatialBodyId::local_player(Guid{0x50000001});
  const BodyProjectionInput input{player, at(0x01020001, 10, 20, 0), std::nullopt, ContactState::Unknown};
  const SelfPlayerLocalDrive drive{kHalfPi, player, std::nullopt, {0, 4.5F, 1.0F}, true};
  const SolvedBodyKinematics out = solve_self_player_local_drive(input, drive, 0.1F, scene);
  expect_near(out.pose.coords, {10, 24.5F, 1.0F}, 1e-5F, "position");
  Check::equal(out.contact, ContactState::Grounded, "contact");
  Check::that(out.drive_mode == LocalDriveMode::LocalGroundedDirectDrive, "drive mode");
  expect_near(out.velocity, {0, 45, 10}, 1e-4F, "velocity");
  expect_near(heading_of(out.pose), kHalfPi, 1e-5F, "explicit heading");

  // Facing the motion: moving east turns the body to face east.
  SelfPlayerLocalDrive east = drive;
  // Without an explicit facing, the heading is taken from the direction of the displacement. The
  // turn from pi/2 to pi within 0.5 s is reported as an omega of pi radians per second.
  east.facing.reset();
  east.displacement = {1, 0, 0};
  const SolvedBodyKinematics turned = solve_self_player_local_drive(input, east, 0.5F, scene);
  expect_near(heading_of(turned.pose), kPi, 1e-5F, "faces the motion");
  expect_near(turned.omega.z, kHalfPi / 0.5F, 1e-4F, "turn rate over the step");

  // A suspended body is frozen.
  scene.apply_forced_reposition_reset(player, input.pose, instant(1));
  const SolvedBodyKinematics frozen = solve_self_player_local_drive(input, drive, 0.1F, scene);
  Check::equal(frozen.pose, input.pose, "frozen pose");
  Check::equal(frozen.velocity, Vector3{}, "frozen velocity");
  Check::that(frozen.drive_mode == LocalDriveMode::AuthorityFrozen, "frozen mode");

  // An indoor target carries the body into the target's cell, in the target's landblock.
  SpatialScene open = basic_scene();
  BodyProjectionInput edge = input;
  edge.pose = at(0x85020038, 191.5F, 50, 0);
  SelfPlayerLocalDrive indoors = drive;
  // The target supplies the cell and the landblock but not the end position. Local x 191.5 plus 1
  // m is 192.5, which is 0.5 in the next landblock, and the result is 0.5 and not the target's x
  // of 2.
  indoors.target = at(0x86020100, 2, 50, 0);
  indoors.displacement = {1, 0, 0};
  const SolvedBodyKinematics inside = solve_self_player_local_drive(edge, indoors, 0.1F, open);
  Check::equal(inside.pose.landblock_id, std::uint32_t{0x86020100}, "target cell");
  expect_near(inside.pose.coords, {0.5F, 50, 0}, 1e-3F, "coordinates in the target's landblock");
}

// The projection turns velocity and step length into a move, stops it about 1 mm before the grown
// face at 199.6, and spends the rest of the move along that face. It works on world coordinates,
// so the checks read world_coords() and not the local ones.
void projection_stops_at_199_6_and_slides() {
  const std::array<BuildingAabbEntry, 1> boxes{kWall};
  const WorldPosition start = at(kCell, 7, 10, 0);
  const WorldPosition stopped = project_pose_by_velocity_with_collision(start, {5, 0, 0}, std::nullopt, boxes, 1.0F);
  const float x = stopped.world_coords().x;
  Check::that(x > 199 && x < 199.7F, fmt::format("stops short of the box, got world x {}", x));
  expect_near(x, 199.599F, 1e-3F, "about 199.6");

  const WorldPosition free = project_pose_by_velocity_with_collision(start, {5, 0, 0}, std::nullopt, {}, 1.0F);
  expect_near(free.world_coords().x, 204, 1e-4F, "no boxes: the full move");

  // Contact comes at t 0.12 with y at 201.4. The remaining 4.4 m of y motion is still carried out
  // and ends near y 197, while the rest of the x motion is dropped. Stopping dead at contact would
  // leave y at 201.4.
  const WorldPosition slid = project_pose_by_velocity_with_collision(start, {5, -5, 0}, std::nullopt, boxes, 1.0F);
  const Vector3 w = slid.world_coords();
  Check::that(w.x < 199.7F && w.y < 202 - 4.9F, fmt::format("oblique: slides along the face, got {}", w));

  // A step of zero or negative length returns the pose bit for bit, so a clock that stands still
  // or runs backwards cannot move the body back along its velocity.
  for (const float dt : {0.0F, -1.0F}) {
    Check::equal(project_pose_by_velocity_with_collision(start, {5, 0, 0}, std::nullopt, boxes, dt), start,
                 fmt::format("step {} leaves the pose", dt));
  }
}

// Which path solves the local player: the body's state and the drive's grounded flag choose it,
// and the result's contact follows the path.
void local_drive_mode_from_body_and_drive() {
  const auto player = SpatialBodyId::local_player(Guid{0x50000001});
  const WorldPosition pose = at(0x01020001, 10, 20, 5);
  // Describes what the scene stores for the player before the solve. None means the scene has no
  // such body, which is different from a stored body whose contact is unknown.
  enum class Body { None, Airborne, Grounded, Suspended };
  struct Case {
    const char* name;
    Body body;
    bool grounded;                 // the drive's flag
    ContactState input_contact;    // the batch's contact for the body
    LocalDriveMode mode;
    ContactState contact;
    Vector3 coords;                // where the body ends after 0.5 s
  };
  // The drive moves 1 m east; an airborne body instead falls at 4 m/s by its own velocity.
  const Case cases[] = {
      {"no body, grounded drive", Body::None, true, ContactState::Unknown, LocalDriveMode::LocalGroundedDirectDrive,
       ContactState::Grounded, {11, 20, 5}},
      {"no body, drive in the air", Body::None, false, ContactState::Airborne, LocalDriveMode::LocalAirborne,
       ContactState::Airborne, {10, 20, 3}},
      {"airborne body, drive in the air", Body::Airborne, false, ContactState::Unknown, LocalDriveMode::LocalAirborne,
       ContactState::Airborne, {10, 20, 3}},
      {"grounded body, drive in the air", Body::Grounded, false, ContactState::Unknown,
       LocalDriveMode::LocalGroundedDirectDrive, ContactState::Grounded, {11, 20, 5}},
      {"airborne body, grounded drive", Body::Airborne, true, ContactState::Airborne,
       LocalDriveMode::LocalGroundedDirectDrive, ContactState::Grounded, {11, 20, 5}},
      {"suspended body", Body::Suspended, true, ContactState::Unknown, LocalDriveMode::AuthorityFrozen,
       ContactState::Unknown, {10, 20, 5}},
  };
  for (const Case& c : cases) {
    // Bodies persist in a scene, so sharing one between cases would let the state of one case
    // choose the path of the next.
    SpatialScene scene = basic_scene();
    switch (c.body) {
      case Body::None: break;
      case Body::Airborne:
      case Body::Grounded:
        // The body has to exist before its contact can be set, because applying contact to an
        // unknown id creates nothing. Swapping these two calls would leave the contact unknown.
        scene.reconcile_authoritative_body(player, pose, {}, {}, false, instant(1));
        scene.apply_runtime_body_contact(player,
                                         c.body == Body::Airborne ? ContactState::Airborne : ContactState::Grounded);
        break;
      case Body::Suspended: scene.apply_forced_reposition_reset(player, pose, instant(1)); break;
    }
    // The input carries a falling velocity in every case, and the drive a move to the east. The
    // two end points differ, so the position check shows which of them was used.
    const BodyProjectionInput input{player, pose, SolveProjectionBasis{SolveProjectionBasis::Velocity{{0, 0, -4}, {}}},
                                    c.input_contact};
    const SelfPlayerLocalDrive drive{std::nullopt, player, std::nullopt, {1, 0, 0}, c.grounded};
    const SolvedBodyKinematics out = solve_self_player_local_drive(input, drive, 0.5F, scene);
    Check::that(out.drive_mode == c.mode, fmt::format("{}: mode {}, expected {}", c.name,
                                                      out.drive_mode ? to_string(*out.drive_mode) : "none",
                                                      to_string(c.mode)));
    Check::equal(out.contact, c.contact, fmt::format("{}: contact", c.name));
    expect_near(out.pose.coords, c.coords, 1e-5F, fmt::format("{}: position", c.name));

    // A step of no length keeps the pose and reports the basis's velocity under the same mode.
    const SolvedBodyKinematics still = solve_self_player_local_drive(input, drive, 0.0F, scene);
    Check::that(still.drive_mode == c.mode, fmt::format("{}: mode of an empty step", c.name));
    Check::that(still.pose == pose && still.velocity == Vector3{0, 0, -4},
                fmt::format("{}: an empty step moves nothing", c.name));
  }
}

// The batch mixes four bodies that need different treatment: one with grounded motion, the driven
// player, one with a plain velocity and one with no basis. They share a start pose, so differences
// in the results come from the dispatch alone.
void solver_dispatches_each_body_in_order() {
  SpatialScene scene = basic_scene();
  const Guid guid{0x50000001};
  const auto player = SpatialBodyId::local_player(guid);
  SpatialSolveBatch batch;
  // Half a second: 2 m/s forward gives 1 m, and 4 m/s along x gives 2 m. The drive's displacement
  // is already a distance and is not scaled by the step.
  batch.dt = StepDuration::from_nanoseconds(500'000'000);
  batch.bodies = {
      {SpatialBodyId::entity(Guid{0x50000002}), at(0x01020001, 10, 20, 0),
       SolveProjectionBasis{SolveProjectionBasis::GroundedMotion{{2, 0, 0}, {}}}, ContactState::Grounded},
      {player, at(0x01020001, 10, 20, 0), std::nullopt, ContactState::Unknown},
      // Same guid as the player, but an Entity body: not the drive's body.
      {SpatialBodyId::entity(guid), at(0x01020001, 10, 20, 0),
       SolveProjectionBasis{SolveProjectionBasis::Velocity{{4, 0, 0}, {}}}, ContactState::Unknown},
      {SpatialBodyId::ephemeral(7), at(0x01020001, 10, 20, 0), std::nullopt, ContactState::Unknown},
  };
  // The drive names its body by the full id, kind and guid together. Matching on the guid alone
  // would also drive the entity body in the third slot.
  batch.local_drive = SelfPlayerLocalDrive{std::nullopt, player, std::nullopt, {0, 1, 0}, true};
  const SpatialSolveResult result = scene.physics()->solve(batch, scene);

  Check::equal(result.bodies.size(), std::size_t{4}, "one result per body");
  Check::that(result.events.empty(), "no events");
  for (std::size_t i = 0; i < 4; ++i) {
    Check::equal(result.bodies[i].body_id, batch.bodies[i].body_id, fmt::format("order {}", i));
  }
  expect_near(result.bodies[0].pose.coords, {10, 21, 0}, 1e-5F, "grounded body");
  Check::that(result.bodies[1].drive_mode == LocalDriveMode::LocalGroundedDirectDrive, "player driven");
  expect_near(result.bodies[1].pose.coords, {10, 21, 0}, 1e-5F, "player position");
  Check::that(!result.bodies[2].drive_mode.has_value(), "entity body of the player's guid is not driven");
  expect_near(result.bodies[2].pose.coords, {12, 20, 0}, 1e-5F, "velocity body");
  Check::equal(result.bodies[3].pose.coords, batch.bodies[3].pose.coords, "no basis: at rest");
  expect_near(heading_of(result.bodies[3].pose), kHalfPi, 1e-6F, "no basis: heading kept");
  // The solver returns its results without storing them. Even the player, which has a result, is
  // not added to the scene, so applying results is left to the caller.
  Check::equal(scene.body_count(), std::size_t{0}, "the engine never changes the scene");
}

}  // namespace

// Appends to the caller's list and leaves entries already there in place. The scenario functions
// have internal linkage, so one that is not listed here cannot be reached from elsewhere. The text
// name is kept equal to the function name.
void register_spatial_motion_scenarios(std::vector<Scenario>& out) {
  out.push_back({"spatial/sweep_hits_box_at_t_0_12", sweep_hits_box_at_t_0_12});
  out.push_back({"spatial/static_sweep_gathers_neighbouring_landblocks", static_sweep_gathers_neighbouring_landblocks});
  out.push_back({"spatial/triangle_sweep_through_past_and_parallel", triangle_sweep_through_past_and_parallel});
  out.push_back({"spatial/floor_height_under_ceiling", floor_height_under_ceiling});
  out.push_back({"spatial/narrow_cell_box_collapses_axis", narrow_cell_box_collapses_axis});
  out.push_back({"spatial/entity_clamp_stops_between_1_59_and_1_6", entity_clamp_stops_between_1_59_and_1_6});
  out.push_back({"spatial/wall_clamp_stops_and_slides", wall_clamp_stops_and_slides});
  out.push_back({"spatial/free_body_ends_at_18_0_0_facing_180", free_body_ends_at_18_0_0_facing_180});
  out.push_back({"spatial/grounded_body_walks_forward_while_turning", grounded_body_walks_forward_while_turning});
  out.push_back({"spatial/local_drive_moves_player_and_grounds_it", local_drive_moves_player_and_grounds_it});
  out.push_back({"spatial/projection_stops_at_199_6_and_slides", projection_stops_at_199_6_and_slides});
  out.push_back({"spatial/local_drive_mode_from_body_and_drive", local_drive_mode_from_body_and_drive});
  out.push_back({"spatial/solver_dispatches_each_body_in_order", solver_dispatches_each_body_in_order});
}

}  // namespace sorrelwick::scenarios
