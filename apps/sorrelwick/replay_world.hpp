// SPDX-License-Identifier: MIT
#pragma once

// The world a session is replayed into, shared by `replay` and `view` so that both read the same
// data files and fail with the same one-line errors.

#include <fstream>
#include <istream>
#include <string>

#include <tl/expected.hpp>

#include "sorrelwick/world.hpp"

namespace sorrelwick::cli {

/// A world over the tables of the archive at `archive_path`, else of the legacy data file at
/// `dat_path`, else over the synthetic tables (both empty). The error names the file.
[[nodiscard]] tl::expected<World, std::string> make_replay_world(const std::string& archive_path,
                                                                const std::string& dat_path);

/// The session to replay: standard input for "-", else the file at `input`, opened into `file`.
/// The error is one line naming the file ("cannot open FILE: reason", a directory included).
[[nodiscard]] tl::expected<std::istream*, std::string> open_session(const std::string& input, std::ifstream& file);

}  // namespace sorrelwick::cli
