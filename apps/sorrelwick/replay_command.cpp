// SPDX-License-Identifier: MIT
// sorrelwick replay: applies a recorded session (the replay format, docs/replay-format.md) to a
// world and prints the events it causes as JSON Lines, each tagged with its input line. With
// --from, the world is restored from a snapshot taken after line N of the same session and only
// the lines after N are applied, so the output is the tail of the whole run's.

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "commands.hpp"
#include "replay_world.hpp"
#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/dat_database.hpp"
#include "sorrelwick/dat/error_context.hpp"
#include "sorrelwick/replay/replayer.hpp"
#include "sorrelwick/world/bootstrap/load_bootstrap.hpp"

namespace sorrelwick::cli {

namespace {

// The tables of the archive at `archive_path`, else of the legacy data file at `dat_path`; none
// (the synthetic tables) when both are empty.
tl::expected<std::optional<world::bootstrap::WorldBootstrap>, std::string> load_replay_tables(
    const std::string& archive_path, const std::string& dat_path) {
  namespace bs = world::bootstrap;
  const auto checked = [](bs::BootstrapResult<bs::WorldBootstrap> bootstrap, const std::string& path)
      -> tl::expected<std::optional<bs::WorldBootstrap>, std::string> {
    if (!bootstrap) {
      std::string message = fmt::format("{}: {}", path, bootstrap.error().to_string());
      // An archive built without the motion kinematics asset: say how to put it in.
      const auto* missing = bootstrap.error().get_if<bs::bootstrap_load_error::MissingRecord>();
      if (missing != nullptr && missing->record == bs::BootstrapRecord::MotionKinematics) {
        message +=
            "; build the archive again with `sorrelwick archive build DAT ARCHIVE --motion-kinematics FILE`, FILE "
            "written by `sorrelwick kinematics build`";
      }
      return tl::unexpected(message);
    }
    return std::move(*bootstrap);
  };
  if (!archive_path.empty()) {
    const auto archive = dat::SwaReader::open(archive_path);
    if (!archive) {
      return tl::unexpected(
          dat::open_failure_text(archive_path, dat::DataFileKind::Archive, archive.error(), "give it with --dat"));
    }
    return checked(bs::bootstrap_from_archive(*archive), archive_path);
  }
  if (!dat_path.empty()) {
    const auto db = dat::DatDatabase::new_(dat_path);
    if (!db) {
      return tl::unexpected(
          dat::open_failure_text(dat_path, dat::DataFileKind::LegacyDat, db.error(), "give it with --archive"));
    }
    return checked(bs::bootstrap_from_dat(*db), dat_path);
  }
  return std::nullopt;
}

struct RestoredWorld {
  World world;
  world::snapshot::SessionMark mark;
};

// The world of the snapshot at `path` ("-": standard input) over `tables`, and the session mark it
// must hold. The file is read once, so the mark and the world come from the same bytes.
tl::expected<RestoredWorld, std::string> restore_replay_world(
    const std::string& path, const std::optional<world::bootstrap::WorldBootstrap>& tables) {
  namespace snap = world::snapshot;
  auto bytes = read_input(path, static_cast<std::size_t>(snap::kMaxFileBytes));
  if (!bytes) return tl::unexpected(bytes.error());
  const std::string shown = path == "-" ? "standard input" : path;
  const auto info = snap::read_info(*bytes);
  if (!info) return tl::unexpected(snap::SnapshotError(info.error()).with_file(shown).to_string());
  if (!info->session) {
    return tl::unexpected(fmt::format(
        "{}: the snapshot records no session line to resume after (`sorrelwick snapshot` writes one that does)",
        shown));
  }
  auto world = tables ? World::restore(*bytes, *tables) : World::restore(std::span<const std::uint8_t>(*bytes));
  if (!world) return tl::unexpected(std::move(world.error()).with_file(shown).to_string());
  return RestoredWorld{std::move(*world), *info->session};
}

// Opens `input` into `file`; nothing to open for standard input ("-").
tl::expected<void, std::string> open_session_file(const std::string& input, std::ifstream& file) {
  if (input == "-") {
    // Lets the standard streams buffer on their own instead of going through stdio. This has to
    // happen before any input or output on them, so it is done while opening the session.
    std::ios::sync_with_stdio(false);
    return {};
  }
  // A directory opens like a file and fails only when read; say so before.
  std::error_code ec;
  // The error_code overload does not throw. For a path that does not exist it returns false, and
  // the open below then reports the reason.
  if (std::filesystem::is_directory(input, ec)) {
    return tl::unexpected(fmt::format("cannot read {}: {}", input, std::generic_category().message(EISDIR)));
  }
  // Cleared so that a value left by an earlier call is not taken for the reason this open failed.
  // If the open fails without setting errno, EIO stands in.
  errno = 0;
  file.open(input);
  if (!file) {
    return tl::unexpected(
        fmt::format("cannot open {}: {}", input, std::generic_category().message(errno != 0 ? errno : EIO)));
  }
  return {};
}

}  // namespace

tl::expected<ReplaySession, std::string> open_replay_session(const std::string& input, const std::string& archive_path,
                                                             const std::string& dat_path,
                                                             const std::string& snapshot_path) {
  auto tables = load_replay_tables(archive_path, dat_path);
  if (!tables) return tl::unexpected(tables.error());
  std::optional<World> world;
  std::optional<world::snapshot::SessionMark> resume;
  if (snapshot_path.empty()) {
    world.emplace(*tables ? World::from_bootstrap(**tables) : World::synthetic());
  } else {
    auto restored = restore_replay_world(snapshot_path, *tables);
    if (!restored) return tl::unexpected(restored.error());
    world.emplace(std::move(restored->world));
    resume = restored->mark;
  }
  ReplaySession session{std::move(*world), {}, input == "-", input == "-" ? "stdin" : input, resume};
  if (auto opened = open_session_file(input, session.file); !opened) return tl::unexpected(opened.error());
  return session;
}

namespace {

struct ReplayCommandOptions {
  std::string input = "-";
  std::string archive_path;
  std::string dat_path;
  std::string snapshot_path;
  bool summary = false;
  bool keep_going = false;
};

int run_replay(const ReplayCommandOptions& o) {
  if (o.input == "-" && o.snapshot_path == "-") {
    return usage_error("the session and the snapshot cannot both come from standard input");
  }
  auto session = open_replay_session(o.input, o.archive_path, o.dat_path, o.snapshot_path);
  if (!session) return fail(session.error());
  std::istream& in = session->in();
  const std::string& source = session->source;
  replay::ReplayOptions options{.keep_going = o.keep_going};
  if (session->resume) {
    options.resume_after = static_cast<std::size_t>(session->resume->line);
    options.resume_digest = session->resume->lines_digest;
  }
  const auto stats = replay::replay_stream(in, session->world, std::cout, options,
                                           [&](const replay::ParseError& e) {
                                             fail(fmt::format("{}: {}", source, e.to_string()));
                                           });
  // The replay stops at the first event it cannot write; errno still holds the reason.
  if (!std::cout) return fail(standard_output_failure(errno));
  if (in.bad()) return fail(fmt::format("{}: read error", source));
  if (o.summary) {
    std::cout << replay::summary_json(session->world.state()) << '\n';
    std::cout.flush();
    if (!std::cout) return fail(standard_output_failure(errno));
  }
  return stats.errors == 0 ? 0 : 1;
}

}  // namespace

void add_replay_command(CLI::App& app, Runner& chosen) {
  auto options = std::make_shared<ReplayCommandOptions>();
  auto* replay = app.add_subcommand("replay", "Apply a recorded session to a world and print the events it causes");
  replay->add_option("file", options->input, "The session in the replay format (JSON Lines); - for stdin")
      ->capture_default_str();
  auto* archive = replay->add_option("--archive", options->archive_path,
                                     "Load the reference tables from this packed asset archive (default: synthetic "
                                     "reference data)");
  auto* dat = replay->add_option("--dat", options->dat_path,
                                 "Load the reference tables from this legacy data file (default: synthetic reference "
                                 "data)");
  archive->excludes(dat);
  replay->add_option("--from", options->snapshot_path,
                     "Restore the world from this snapshot (written by `sorrelwick snapshot` from the same session "
                     "over the same tables) and apply only the lines after the one it was taken after");
  replay->add_flag("--summary", options->summary,
                   "After the events, print the final world as one JSON object (entity count, player, inventory, "
                   "equipment, fellowship, trade, open containers)");
  replay->add_flag("--keep-going", options->keep_going,
                   "Report a malformed line and go on with the next one (the exit status is still 1)");
  replay->footer(
      "Each event is one JSON line starting with \"line\", the input line that caused it. A malformed line is\n"
      "reported on stderr as one line naming its number and field; it stops the replay unless --keep-going.\n"
      "With --from, lines 1 to N (N the snapshot's line) must be the lines the snapshot was taken after;\n"
      "the events keep their line numbers, so the output is what the whole replay prints after line N.\n"
      "The format (messages, control lines, events) is described in docs/replay-format.md.");
  replay->callback([&chosen, options] { chosen = [options] { return run_replay(*options); }; });
}

}  // namespace sorrelwick::cli
