// SPDX-License-Identifier: MIT
#include "sorrelwick/common/position.hpp"

#include <bit>
#include <cmath>

#include "sorrelwick/common/numeric.hpp"

namespace sorrelwick::common {

namespace {

// Anything above this falls in the last row or column. It is the float just below 192 that
// still divides by 24 to less than 8 without rounding up (0x433FFFF9).
constexpr float kLastCellThreshold = 191.9999F;
static_assert(std::bit_cast<std::uint32_t>(kLastCellThreshold) == 0x433FFFF9U);

// The squared offset length below which a projection is a no-op (float machine epsilon).
constexpr float kNoMoveLengthSq = 1.1920929e-7F;

std::uint32_t grid_index(float v) noexcept {
  if (!(v > 0.0F)) {
    v = 0.0F;  // negative values and NaN
  }
  if (v > kLastCellThreshold) {
    return 7;
  }
  return saturating_cast<std::uint32_t>(std::trunc(v / kOutdoorCellSize));
}

float landblock_origin_axis(std::uint32_t index) noexcept {
  return static_cast<float>(index) * kLandblockSize;
}

// One world-space axis split into a landblock index (clamped to the map) and the local
// coordinate inside it (not clamped: at the map edge it keeps its wrapped value).
struct AxisSplit {
  std::uint32_t landblock;
  float local;
};

AxisSplit split_world_axis(float g) noexcept {
  float block = std::trunc(g / kLandblockSize);
  float local = std::fmod(g, kLandblockSize);  // sign of the dividend
  if (local < 0.0F) {
    block -= 1.0F;
    local += kLandblockSize;
  }
  std::int32_t index = saturating_cast<std::int32_t>(block);
  index = index < 0 ? 0 : (index > 255 ? 255 : index);
  return {static_cast<std::uint32_t>(index), local};
}

}  // namespace

std::uint32_t outdoor_cell_index(float x, float y) noexcept { return grid_index(x) * 8 + grid_index(y) + 1; }

Vector3 landblock_origin(std::uint32_t cell_id) noexcept {
  return {landblock_origin_axis(landblock_x(cell_id)), landblock_origin_axis(landblock_y(cell_id)), 0.0F};
}

Vector3 local_to_world(std::uint32_t cell_id, const Vector3& local) noexcept {
  return {landblock_origin_axis(landblock_x(cell_id)) + local.x,
          landblock_origin_axis(landblock_y(cell_id)) + local.y, local.z};
}

Vector3 world_to_local(std::uint32_t cell_id, const Vector3& world) noexcept {
  return {world.x - landblock_origin_axis(landblock_x(cell_id)),
          world.y - landblock_origin_axis(landblock_y(cell_id)), world.z};
}

std::optional<std::uint32_t> WorldPosition::derived_outdoor_cell_id() const noexcept {
  if (!is_outdoor_cell(landblock_id)) {
    return std::nullopt;
  }
  return outdoor_cell_index(coords.x, coords.y);
}

WorldPosition WorldPosition::normalize_outdoor_cell() const noexcept {
  WorldPosition out = *this;
  if (const auto cell = derived_outdoor_cell_id()) {
    out.landblock_id = (landblock_id & 0xFFFF0000U) | *cell;
  }
  return out;
}

WorldPosition project_pose_by_offset(const WorldPosition& pose, const Vector3& offset,
                                     std::optional<std::uint32_t> target_cell_hint) noexcept {
  if (offset.length_squared() <= kNoMoveLengthSq) {
    return pose;
  }

  const std::uint32_t id = pose.landblock_id;
  std::optional<std::uint32_t> indoor_target;
  if (target_cell_hint && is_indoor_cell(*target_cell_hint)) {
    indoor_target = *target_cell_hint;
  } else if (is_indoor_cell(id)) {
    indoor_target = id;  // an outdoor hint never pulls a body out of its interior cell
  }

  if (indoor_target) {
    // Interior coordinates are relative to the target's landblock and are never wrapped: an
    // interior cell may reach beyond its landblock's square.
    const std::uint32_t target = *indoor_target;
    const float x = landblock_origin_axis(landblock_x(id)) + pose.coords.x + offset.x -
                    landblock_origin_axis(landblock_x(target));
    const float y = landblock_origin_axis(landblock_y(id)) + pose.coords.y + offset.y -
                    landblock_origin_axis(landblock_y(target));
    return {target, {x, y, pose.coords.z + offset.z}, pose.rotation};
  }

  const float gx = landblock_origin_axis(landblock_x(id)) + pose.coords.x + offset.x;
  const float gy = landblock_origin_axis(landblock_y(id)) + pose.coords.y + offset.y;
  const AxisSplit sx = split_world_axis(gx);
  const AxisSplit sy = split_world_axis(gy);
  const WorldPosition moved{(sx.landblock << 24) | (sy.landblock << 16) | (id & 0xFFFFU),
                            {sx.local, sy.local, pose.coords.z + offset.z}, pose.rotation};
  // Re-deriving the cell also repairs a stale cell index on the input, same landblock or not.
  return moved.normalize_outdoor_cell();
}

}  // namespace sorrelwick::common
