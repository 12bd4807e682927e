// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Finds the legacy portal data file for the loaders, tools and scenarios that want the real game data.
/// The lookup reads the environment and the file system on every call and never fails: when no file is
/// found the answer is empty, and the caller decides whether to fall back, skip or complain.

#include <filesystem>
#include <optional>

namespace sorrelwick::dat {

/// The environment variable naming the game's portal data file.
inline constexpr const char* kPortalDatEnvVar = "SORRELWICK_PORTAL_DAT";

/// Where the game's portal data file is: the path in `SORRELWICK_PORTAL_DAT` when that is set,
/// is valid UTF-8 and names something whose metadata can be read; otherwise "dats/portal.dat" at
/// the root of the source tree this library was built from, if it is there; otherwise nothing.
/// A variable that names a missing file is not an error: the default is tried next.
[[nodiscard]] std::optional<std::filesystem::path> get_portal_dat_path();

}  // namespace sorrelwick::dat
