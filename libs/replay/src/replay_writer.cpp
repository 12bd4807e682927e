// SPDX-License-Identifier: MIT
#include "sorrelwick/replay/replay_writer.hpp"

#include <ostream>
#include <utility>

namespace sorrelwick::replay {

namespace {
// Lines are gathered and written in blocks of about this size.
constexpr std::size_t kFlushBytes = 64 * 1024;
}  // namespace

// The header is queued before anything else can be recorded, because replay_stream stops at a
// stream that does not begin with one.
ReplayWriter::ReplayWriter(std::ostream& out) : out_(out) { line(Header{}); }

// Writes out the lines still below the block size, so the stream must outlive the writer.
ReplayWriter::~ReplayWriter() { flush(); }

void ReplayWriter::record(const protocol::GameMessage& message) {
  write_message(buffer_, message);
  buffer_.push_back('\n');
  ++lines_;
  // Checked only after a whole line, so an automatic flush never splits a line and a block may
  // exceed the limit.
  if (buffer_.size() >= kFlushBytes) flush();
}

void ReplayWriter::record_clock(double seconds) { line(SetClock{seconds}); }
void ReplayWriter::record_tick() { line(Tick{}); }
void ReplayWriter::record_step(double seconds) { line(Step{seconds}); }
void ReplayWriter::record_seed_player(common::Guid guid, std::string name, const common::WorldPosition& position) {
  line(SeedPlayer{guid, std::move(name), position});
}

void ReplayWriter::line(const ReplayLine& l) {
  write_line(buffer_, l);
  buffer_.push_back('\n');
  ++lines_;
  if (buffer_.size() >= kFlushBytes) flush();
}

void ReplayWriter::flush() {
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
  out_.flush();
}

}  // namespace sorrelwick::replay
