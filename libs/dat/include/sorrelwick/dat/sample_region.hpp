// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// A built-in region for hosts and tests that have no game data: a full calendar and a sky shaped
/// like the game's, written and read through the same layouts as a region from the data files.
///
/// The calendar: `start_ticks` 3600.0, `start_year` 10, `day_length` 7620.0 seconds,
/// `days_per_year` 360 (the game's epoch, 941500800.0, anchors it). The sky has two day groups:
///
///   0 "Sunny"   seven sky objects (sun, moon, the setup-model sky dome 0x02000714, a cloud layer
///               scrolling at -0.013 and 0.004 per second, stars across midnight, dawn and dusk
///               glows) and four keyframes: dawn 0.25, noon 0.5, dusk 0.75, night 0.9, with
///               object replacements at dawn, dusk and night;
///   1 "Overcast" three objects and two keyframes.
///
/// `parts_mask` is 0x213: sky, sound, scene, terrain and misc parts are all present.

#include <cstdint>
#include <vector>

#include "sorrelwick/dat/region.hpp"

namespace sorrelwick::dat {

namespace sample_region_ids {
inline constexpr std::uint32_t SUN = 0x01001F67;
inline constexpr std::uint32_t MOON = 0x01001F68;
inline constexpr std::uint32_t SKY_DOME = 0x02000714;
inline constexpr std::uint32_t NIGHT_SKY_DOME = 0x02000715;
inline constexpr std::uint32_t CLOUDS = 0x010015EE;
inline constexpr std::uint32_t STARS = 0x01004C33;
inline constexpr std::uint32_t DAWN_GLOW = 0x01004C40;
inline constexpr std::uint32_t DUSK_GLOW = 0x01004C41;
}  // namespace sample_region_ids

/// The sample region, as a record.
[[nodiscard]] Region sample_region();

/// The sample region's record bytes, written by `Region::pack`.
[[nodiscard]] std::vector<std::uint8_t> sample_region_bytes();

}  // namespace sorrelwick::dat
