// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Applying a replay stream to a world.

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>

#include "sorrelwick/common/digest.hpp"
#include "sorrelwick/replay/format.hpp"
#include "sorrelwick/world.hpp"
#include "sorrelwick/world/snapshot.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::replay {

/// Applies parsed lines to a world through the host's own calls, so a replayed session and a
/// host that makes the same calls get the same events:
/// - a message goes to `World::handle`;
/// - `clock` sets the host-set clock (`World::set_clock`), which then reads exactly that value,
///   so the events of a stream never depend on how fast it is replayed; in a version 1 stream it
///   anchors the clock at that value instead (`World::anchor_clock`), as version 1 defined it;
/// - `tick` is `World::tick`, the liveness sweep;
/// - `step` is `World::step`, one physics step of every runtime body;
/// - `seed_player` is `World::seed_player`.
/// The header changes nothing.
class Replayer {
 public:
  explicit Replayer(World& world) : world_(world) {}

  /// Applies one line. A header line sets the version that the later lines are read under
  /// (`kFormatVersion` until one is seen).
  void apply(const ReplayLine& line, world::events::WorldEvents& events);

 private:
  World& world_;
  std::uint32_t version_ = kFormatVersion;
};

struct ReplayOptions {
  /// Report a malformed line and go on with the next one, instead of stopping.
  bool keep_going = false;
  /// Resume a session whose world was restored from a snapshot taken after this line: lines 1 to
  /// `resume_after` are read and digested but not applied (the header's version is still taken),
  /// then their digest must equal `resume_digest`, else the replay stops with an error on that
  /// line. Events keep the session's line numbers. 0: apply every line.
  std::size_t resume_after = 0;
  common::Digest128 resume_digest{};
  /// Stop after applying this line (0: at the end of the stream).
  std::size_t stop_after = 0;
  /// When set, asked before every `interrupt_check_lines`-th line is read (a host's check for a
  /// signal, say); true stops the replay there, with every line before it applied in full.
  std::function<bool()> interrupted = nullptr;
  std::size_t interrupt_check_lines = 4096;
};

/// A caller that watches the world as the stream goes by (a viewer, a recorder).
struct ReplayObserver {
  /// Write each event to the output stream (off: the events are only counted and handed to
  /// `after_apply`).
  bool write_events = true;
  /// Called with each line's number and the line just before it is applied (a well-formed line
  /// in its place only).
  std::function<void(std::size_t, const ReplayLine&)> before_apply;
  /// Called with each line's number, the line and the events it caused, just after it is applied.
  std::function<void(std::size_t, const ReplayLine&, const world::events::WorldEvents&)> after_apply;
};

struct ReplayStats {
  std::size_t lines = 0;   ///< lines read, blank ones included
  std::size_t applied = 0; ///< lines applied to the world (header, messages, control lines)
  std::size_t events = 0;  ///< event lines written
  std::size_t errors = 0;  ///< malformed lines
  /// The digest of the lines read (see `world::snapshot::SessionDigest`): what a snapshot taken
  /// at the last of them records. Computed when `stop_after` or `resume_after` is set (zero
  /// otherwise: a plain replay does not pay for it).
  common::Digest128 lines_digest{};
  bool interrupted = false; ///< stopped by `ReplayOptions::interrupted`, after `lines` lines
};

/// The longest line a replay stream may hold (1 MiB, without its line break): a longer line is a
/// malformed line ("the line is longer than the limit of 1048576 bytes") that always stops the
/// replay, as soon as the limit is passed (the rest of the line is not read).
inline constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

/// Reads `in` one line at a time (never the whole stream), applies each line to `world` and writes
/// every event to `out` as a line tagged with the number of the input line that caused it. The
/// first non-blank line must be the header (a stream that ends without one, an empty stream
/// included, is malformed at the line after its last); blank lines are skipped. A malformed line is passed
/// to `on_error` and stops the replay, unless `options.keep_going`. A missing or unsupported
/// header always stops it. Memory does not grow with the length of the stream, nor of a line
/// (see `kMaxLineBytes`). The replay stops early when `out` fails; the caller checks `out`.
/// `observer` sees every line as it is applied.
ReplayStats replay_stream(std::istream& in, World& world, std::ostream& out,
                          const ReplayOptions& options, const std::function<void(const ParseError&)>& on_error,
                          const ReplayObserver& observer = {});

/// A picture of the world as one JSON object: the number of stored entities, the player's guid
/// and name, its inventory and equipment (ascending by guid), the fellowship and the trade (null
/// when there is none) and the open containers (ascending).
[[nodiscard]] std::string summary_json(const world::state::WorldState& world);

}  // namespace sorrelwick::replay
