// SPDX-License-Identifier: MIT
#pragma once

#include <cmath>

namespace sorrelwick::common::detail {

// A yaw ψ (radians, counter-clockwise from east, as atan2 gives it) as a heading: radians in
// [0, 2π), clockwise from west. The detour through degrees and the two single-precision constants
// (180/π and π/180 rounded to float) are part of the result: other code compares headings
// computed this way bit for bit, so the steps stay exactly as they are.
inline float heading_from_yaw(float yaw) noexcept {
  const float degrees = 450.0F - yaw * 57.29578F;
  float r = std::fmod(degrees, 360.0F);
  if (r < 0.0F) {
    r += 360.0F;
  }
  return r * 0.017453292F;
}

}  // namespace sorrelwick::common::detail
