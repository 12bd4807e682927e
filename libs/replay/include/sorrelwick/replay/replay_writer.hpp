// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The recorder for hosts: writes a session in the replay format as it happens.
///
///   sorrelwick::replay::ReplayWriter recorder(file);    // writes the header
///   ...
///   recorder.record(message);                           // the one line a host adds
///   handle_message(world, message, events);
///
/// `sorrelwick replay` applies the file to a fresh world and reports the same events.

#include <cstddef>
#include <iosfwd>
#include <string>

#include <fmt/format.h>

#include "sorrelwick/replay/format.hpp"

namespace sorrelwick::replay {

class ReplayWriter {
 public:
  /// Writes the header line to `out`. The stream must outlive the writer.
  explicit ReplayWriter(std::ostream& out);
  /// Flushes what is buffered.
  ~ReplayWriter();
  ReplayWriter(const ReplayWriter&) = delete;
  ReplayWriter& operator=(const ReplayWriter&) = delete;

  /// One message, as the host hands it to `handle_message`.
  void record(const protocol::GameMessage& message);
  /// The host set the world clock to `seconds` (`World::set_clock`).
  void record_clock(double seconds);
  /// The host ran `tick`.
  void record_tick();
  /// The host ran one physics step of `seconds` for every body.
  void record_step(double seconds);
  /// The host seeded the local player.
  void record_seed_player(common::Guid guid, std::string name, const common::WorldPosition& position);

  /// Writes the buffered lines to the stream and flushes it.
  void flush();
  /// Lines written so far, the header included.
  [[nodiscard]] std::size_t lines() const noexcept { return lines_; }

 private:
  void line(const ReplayLine& line);

  std::ostream& out_;
  fmt::memory_buffer buffer_;
  std::size_t lines_ = 0;
};

}  // namespace sorrelwick::replay
