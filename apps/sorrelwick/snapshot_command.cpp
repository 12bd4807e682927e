// SPDX-License-Identifier: MIT
// sorrelwick snapshot: applies lines 1 to N of a recorded session to a world and writes the
// world's snapshot, marked with N and the digest of those lines, so that `replay --from` can
// resume the session after line N; --info prints what a snapshot holds.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands.hpp"
#include "replay_world.hpp"
#include "sorrelwick/common/digest.hpp"
#include "sorrelwick/replay/replayer.hpp"
#include "sorrelwick/world/snapshot.hpp"
#include "sorrelwick/world/spatial/scene.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::cli {

namespace {

namespace snap = world::snapshot;

// Either replays the head of a session and saves the resulting world, or, with --info, decodes an
// existing snapshot and prints what it holds. Registration fills a shared options object during
// parsing and stores a runner in `chosen`; run_take or run_info does its work later, when that
// runner is called. Taking discards the events of its replay and saves only after the checks for
// read errors, parse errors and length, so a rejected session writes no snapshot. Inspecting
// builds no world and replays nothing.
struct SnapshotCommandOptions {
  std::string input;
  std::size_t at = 0;
  std::string output;
  std::string archive_path;
  std::string dat_path;
  bool info = false;
  bool json = false;
  bool quiet = false;
};

// Events are not written anywhere: only the world they leave behind matters.
class NullBuffer : public std::streambuf {
 protected:
  // Any value but eof tells the stream that the character was taken; eof would set badbit on it.
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

int run_take(const SnapshotCommandOptions& o) {
  auto session = open_replay_session(o.input, o.archive_path, o.dat_path);
  if (!session) return fail(session.error());
  std::istream& in = session->in();
  const std::string& source = session->source;
  NullBuffer nothing;
  std::ostream events_out(&nothing);
  replay::ReplayObserver observer;
  observer.write_events = false;
  // Each malformed line goes to the callback, which drops fail's return value; the exit status
  // comes from stats.errors below.
  const auto stats = replay::replay_stream(
      in, session->world, events_out, {.stop_after = o.at},
      [&](const replay::ParseError& e) { fail(fmt::format("{}: {}", source, e.to_string())); }, observer);
  // Tested before the line count because a read that breaks off early can also leave fewer than N
  // lines, which would then be blamed on the --at value.
  if (in.bad()) return fail(fmt::format("{}: read error", source));
  if (stats.errors != 0) return kFailed;
  if (stats.lines < o.at) {
    return usage_error(stats.lines == 0
                           ? fmt::format("--at {} is past the end of {}, which has no lines", o.at, source)
                           : fmt::format("--at {} is past the end of {}, which ends at line {}", o.at,
                                         source, stats.lines));
  }

  const world::state::WorldState& state = session->world.state();
  // The digest belongs to N only because the replay was told to stop there and the check above
  // made sure it got that far; a later resume depends on the two matching.
  const snap::SessionMark mark{o.at, stats.lines_digest};
  if (auto saved = snap::save_file(state, o.output, {.session = mark}); !saved) return fail(saved.error().to_string());
  if (!o.quiet) {
    // The error_code overload reports a failure through `ec` instead of throwing. Only the message
    // needs the size, so --quiet skips this step and its error.
    std::error_code ec;
    const auto size = std::filesystem::file_size(o.output, ec);
    if (ec) return fail(fmt::format("cannot read the size of {}: {}", o.output, ec.message()));
    fmt::print("{}: snapshot after line {} ({}, {}, {})\n", o.output, o.at,
               counted(state.entities().size(), "entity", "entities"),
               counted(state.scene().body_count(), "body", "bodies"), counted(size, "byte", "bytes"));
  }
  return kSuccess;
}

int run_info(const SnapshotCommandOptions& o) {
  const auto bytes = read_input(o.input, static_cast<std::size_t>(snap::kMaxFileBytes));
  if (!bytes) return fail(bytes.error());
  const auto info = snap::read_info(*bytes);
  if (!info) {
    // read_info sees only bytes, so the place they came from is added here, with - spelled out for
    // the reader.
    return fail(snap::SnapshotError(info.error()).with_file(o.input == "-" ? "standard input" : o.input).to_string());
  }
  const std::string tables = info->tables.synthetic ? "synthetic" : common::to_hex(info->tables.digest);
  if (o.json) {
    // ordered_json keeps the keys in the order they are added below; the plain json type would
    // sort them by name.
    nlohmann::ordered_json doc;
    doc["version"] = info->version;
    // A snapshot without a session mark still gets this key and lines_digest, both null, so the
    // set of keys does not vary. Wrapping the number gives both branches of the conditional a
    // common type.
    doc["line"] = info->session ? nlohmann::ordered_json(info->session->line) : nullptr;
    doc["lines_digest"] =
        info->session ? nlohmann::ordered_json(common::to_hex(info->session->lines_digest)) : nullptr;
    doc["tables"] = tables;
    doc["clock"] = std::string(snap::to_string(info->clock));
    doc["clock_value"] = info->clock_value ? nlohmann::ordered_json(*info->clock_value) : nullptr;
    doc["entities"] = info->entities;
    doc["bodies"] = info->bodies;
    doc["payload_bytes"] = info->payload_bytes;
    doc["stored_bytes"] = info->stored_bytes;
    doc["total_bytes"] = info->total_bytes;
    fmt::print("{}\n", doc.dump());
    return kSuccess;
  }
  // Calls `show` only when the optional holds a value, so the lambdas below can take the value
  // itself; an empty one prints as none where the JSON form has null.
  const auto or_none = [](const auto& value, auto&& show) -> std::string { return value ? show(*value) : "none"; };
  fmt::print("version: {}\n", info->version);
  fmt::print("line: {}\n", or_none(info->session, [](const snap::SessionMark& m) { return std::to_string(m.line); }));
  fmt::print("lines digest: {}\n",
             or_none(info->session, [](const snap::SessionMark& m) { return common::to_hex(m.lines_digest); }));
  fmt::print("tables: {}\n", tables);
  fmt::print("clock: {}\n", snap::to_string(info->clock));
  // {} writes the shortest text that reads back to the same double: 12.5 stays 12.5, where
  // std::to_string would give 12.500000.
  fmt::print("clock value: {}\n", or_none(info->clock_value, [](double v) { return fmt::format("{}", v); }));
  fmt::print("entities: {}\n", info->entities);
  fmt::print("bodies: {}\n", info->bodies);
  fmt::print("payload bytes: {}\n", info->payload_bytes);
  fmt::print("stored bytes: {}\n", info->stored_bytes);
  fmt::print("total bytes: {}\n", info->total_bytes);
  return kSuccess;
}

}  // namespace

void add_snapshot_command(CLI::App& app, Runner& chosen) {
  // Parsing writes into this object after the function has returned, and the runner reads it later
  // still, so the callback and the runner each hold a share of it.
  auto options = std::make_shared<SnapshotCommandOptions>();
  auto* cmd = app.add_subcommand(
      "snapshot", "Write the snapshot of a world after a line of a recorded session, or show what a snapshot holds");
  cmd->add_option("file", options->input,
                  "The session in the replay format (JSON Lines); with --info, the snapshot; - for stdin")
      ->required();
  auto* at = cmd->add_option("--at", options->at,
                             "Apply lines 1 to N of the session (line 1 is the header, as the events' line numbers "
                             "count) and take the snapshot after line N")
                 ->check(CLI::Validator(
                     [](std::string& text) -> std::string {
                       std::uint64_t n = 0;
                       const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
                       // The whole text must be one number: "12x" stops before the end, "-3" has a
                       // sign that from_chars refuses for an unsigned type, "0" fails n >= 1, and
                       // a value beyond 64 bits sets ec. Returning an empty string accepts the
                       // text.
                       if (ec == std::errc() && end == text.data() + text.size() && n >= 1) return {};
                       return fmt::format("expected a line number, 1 or more (line 1 is the header), got '{}'", text);
                     },
                     "N"));
  auto* output = cmd->add_option("-o,--output", options->output,
                                 "Write the snapshot to this file (it replaces the file only once complete)");
  auto* archive = cmd->add_option("--archive", options->archive_path,
                                  "Load the reference tables from this packed asset archive (default: synthetic "
                                  "reference data)");
  auto* dat = cmd->add_option("--dat", options->dat_path,
                              "Load the reference tables from this legacy data file (default: synthetic reference "
                              "data)");
  archive->excludes(dat);
  auto* quiet = cmd->add_flag("-q,--quiet", options->quiet, "Print nothing on success");
  auto* info = cmd->add_flag("--info", options->info,
                             "Print what the snapshot FILE holds instead, one `key: value` per line");
  cmd->add_flag("--json", options->json, "With --info, print one JSON object instead")->needs(info);
  // These options feed run_take alone; refusing them beside --info keeps them from being silently
  // ignored.
  for (auto* taking : {at, output, archive, dat, quiet}) info->excludes(taking);
  cmd->footer(
      "sorrelwick snapshot SESSION --at N -o FILE applies lines 1 to N of SESSION to a world over the tables\n"
      "the options give and writes its snapshot, which records N and a digest of those lines; `sorrelwick\n"
      "replay SESSION --from FILE` (with the same --archive or --dat) then prints exactly what the whole replay\n"
      "prints after line N. A malformed line up to N fails as it does in `replay`. The snapshot holds no\n"
      "tables: it records which ones it was taken over, and restoring it over others is refused.\n\n"
      "sorrelwick snapshot --info FILE prints the format version, the line and its digest, the tables\n"
      "(synthetic, or their digest), the clock and its value, the counts of entities and bodies, and the\n"
      "sizes: payload (the records before compression), stored (the compressed frame) and total (the file).");
  cmd->callback([&chosen, options, at, output] {
    // Marking --at and --output as required would make --info unusable, so the test waits until
    // parsing has shown which mode was asked for.
    if (!options->info) {
      // Taking a snapshot needs both.
      if (at->count() == 0) throw CLI::RequiredError("--at");
      if (output->count() == 0) throw CLI::RequiredError("--output");
    }
    // Only records the work. The shared pointer is captured by value, since the runner is called
    // after this callback has ended.
    chosen = [options] { return options->info ? run_info(*options) : run_take(*options); };
  });
}

}  // namespace sorrelwick::cli
