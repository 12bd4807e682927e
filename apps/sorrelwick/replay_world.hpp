// SPDX-License-Identifier: MIT
#pragma once

// The world a session is replayed into, shared by `replay` and `view` so that both read the same
// data files and fail with the same one-line errors.

#include <fstream>
#include <iostream>
#include <istream>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "sorrelwick/world.hpp"
#include "sorrelwick/world/snapshot.hpp"

namespace sorrelwick::cli {

/// A session opened for replay: the world it is replayed into and the stream of its lines.
struct ReplaySession {
  World world;
  std::ifstream file;          ///< the session's file, unless it comes from standard input
  bool from_stdin = false;
  std::string source;          ///< how errors name the session: "stdin" or its path
  /// Where the world's snapshot stands in the session, when the world was restored from one.
  std::optional<world::snapshot::SessionMark> resume;

  [[nodiscard]] std::istream& in() { return from_stdin ? std::cin : file; }
};

/// The world over the tables of the archive at `archive_path`, else of the legacy data file at
/// `dat_path`, else over the synthetic tables (both empty); then the session: standard input for
/// "-", else the file at `input`. The error is one line naming the file at fault ("cannot open
/// FILE: reason", a directory included).
///
/// With a `snapshot_path`, the world is the one restored from that snapshot over those tables
/// instead, and `resume` is the session mark it records: a snapshot without one, or one that does
/// not read back, is an error naming the snapshot ("FILE: reason").
[[nodiscard]] tl::expected<ReplaySession, std::string> open_replay_session(const std::string& input,
                                                                         const std::string& archive_path,
                                                                         const std::string& dat_path,
                                                                         const std::string& snapshot_path = {});

}  // namespace sorrelwick::cli
