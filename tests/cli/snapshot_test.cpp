// SPDX-License-Identifier: MIT
// Snapshots through the built executable: `snapshot SESSION --at N` then `replay SESSION --from`
// prints exactly what the golden output holds after line N, for every golden session and every
// line; `snapshot --info` shows what a snapshot holds; and a snapshot or a session that does not
// fit is one error line with nothing on stdout.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "command_runner.hpp"
#include "commands.hpp"
#include "sorrelwick/common/digest.hpp"
#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/fixtures/files.hpp"
#include "sorrelwick/fixtures/sample_data.hpp"
#include "sorrelwick/fixtures/temp_dir.hpp"
#include "sorrelwick/replay/replayer.hpp"
#include "sorrelwick/world/bootstrap/load_bootstrap.hpp"
#include "sorrelwick/world/snapshot.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::cli {
namespace {

namespace snap = world::snapshot;
using Bytes = std::vector<std::uint8_t>;

const std::filesystem::path kGolden = std::filesystem::path(SORRELWICK_SOURCE_ROOT) / "tests/data/replay";

std::vector<std::string> golden_sessions() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kGolden)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".input.jsonl")) names.push_back(name.substr(0, name.size() - 12));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// What a replay's output holds after input line `n`: the events of later lines, and the summary
// (the one line that is not an event).
std::string output_after(const std::string& output, std::size_t n) {
  std::string tail;
  for (const auto& line : lines_of(output)) {
    if (!line.starts_with("{\"line\":") || std::stoul(line.substr(8)) > n) tail += line + "\n";
  }
  return tail;
}

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The world of lines 1 to `n` of `session`, replayed here through the library on the synthetic
// tables: what the executable's snapshot must describe.
struct Reference {
  World host = World::synthetic();
  const world::state::WorldState& world = host.state();
  replay::ReplayStats stats;
};
std::unique_ptr<Reference> reference_after(const std::string& session, std::size_t n) {
  auto r = std::make_unique<Reference>();
  std::istringstream in(session);
  std::ostringstream out;
  r->stats = replay::replay_stream(in, r->host, out, {.stop_after = n}, [](const replay::ParseError&) {});
  return r;
}

class SnapshotCli : public ::testing::Test {
 protected:
  test_support::CommandOutcome run(const std::string& args) {
    return test_support::run_command(SORRELWICK_EXE, args, dir.path());
  }
  std::string path(const char* name) const { return dir.file(name).string(); }

  fixtures::TempDir dir{"sorrelwick-snapshot-cli"};
};

class GoldenResume : public SnapshotCli, public ::testing::WithParamInterface<std::string> {};

// At every line of the session, including the header's and the last: the resumed replay prints
// the golden output's tail, the summary included (the golden check replays with --summary).
TEST_P(GoldenResume, EveryLineResumesToTheTailOfTheGoldenOutput) {
  const std::string session = (kGolden / (GetParam() + ".input.jsonl")).string();
  const std::string expected = fixtures::read_text(kGolden / (GetParam() + ".expected.jsonl"));
  const std::size_t lines = lines_of(fixtures::read_text(session)).size();
  ASSERT_GE(lines, 5U);
  const std::string snapshot = path("at.snapshot");
  for (std::size_t n = 1; n <= lines; ++n) {
    SCOPED_TRACE(fmt::format("{} after line {}", GetParam(), n));
    const auto taken = run(fmt::format("snapshot {} --at {} -o {} --quiet", session, n, snapshot));
    ASSERT_EQ(taken.code, kSuccess) << taken.err;
    EXPECT_EQ(taken.out, "");
    EXPECT_EQ(taken.err, "");
    const auto resumed = run(fmt::format("replay --summary {} --from {}", session, snapshot));
    ASSERT_EQ(resumed.code, kSuccess) << resumed.err;
    EXPECT_EQ(resumed.out, output_after(expected, n));
    EXPECT_EQ(resumed.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenResume, ::testing::ValuesIn(golden_sessions()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

// Over loaded tables the snapshot is taken and restored over the same tables, and the resumed
// run is the tail of the whole run over them.
TEST_F(SnapshotCli, ResumesOverTheTablesOfAnArchive) {
  const auto files = fixtures::write_sample_data(dir.path());
  const std::string session = (kGolden / "fight.input.jsonl").string();
  const std::string tables = "--archive " + files.archive.string();
  const auto whole = run(fmt::format("replay --summary {} {}", tables, session));
  ASSERT_EQ(whole.code, kSuccess) << whole.err;
  ASSERT_EQ(run(fmt::format("snapshot {} --at 9 -o {} {} -q", session, path("fight.snapshot"), tables)).code, kSuccess);
  const auto resumed = run(fmt::format("replay --summary {} --from {} {}", session, path("fight.snapshot"), tables));
  ASSERT_EQ(resumed.code, kSuccess) << resumed.err;
  EXPECT_EQ(resumed.out, output_after(whole.out, 9));
  EXPECT_NE(resumed.out, output_after(whole.out, 8)) << "line 9 causes events: the cut is visible";
}

// The summary line and --info describe the world of the reference replay; --json holds the same
// values as the text.
TEST_F(SnapshotCli, ReportsAndShowsWhatTheSnapshotHolds) {
  const std::string session_path = (kGolden / "sweep.input.jsonl").string();
  const std::string session = fixtures::read_text(session_path);
  constexpr std::size_t kLine = 22;  // after the clock's move to 124.9 and the sweep it is followed by
  const auto ref = reference_after(session, kLine);
  ASSERT_EQ(ref->stats.errors, 0U);
  ASSERT_GT(ref->world.entities().size(), 1U);
  ASSERT_GT(ref->world.scene().body_count(), 1U);
  const std::string snapshot = path("sweep.snapshot");

  const auto taken = run(fmt::format("snapshot {} --at {} -o {}", session_path, kLine, snapshot));
  ASSERT_EQ(taken.code, kSuccess) << taken.err;
  const auto size = std::filesystem::file_size(snapshot);
  EXPECT_EQ(taken.out, fmt::format("{}: snapshot after line {} ({} entities, {} bodies, {} bytes)\n", snapshot, kLine,
                                   ref->world.entities().size(), ref->world.scene().body_count(), size));
  EXPECT_EQ(taken.err, "");

  // The digest of the lines as they stand in the file, independently of the replay.
  snap::SessionDigest digest;
  const auto lines = lines_of(session);
  for (std::size_t i = 0; i < kLine; ++i) digest.add_line(lines[i]);
  const auto info = run("snapshot --info " + snapshot);
  ASSERT_EQ(info.code, kSuccess) << info.err;
  EXPECT_EQ(info.err, "");
  const auto shown = lines_of(info.out);
  ASSERT_EQ(shown.size(), 11U) << info.out;
  const auto payload = shown[8].substr(shown[8].find(": ") + 2);
  const auto stored = shown[9].substr(shown[9].find(": ") + 2);
  EXPECT_EQ(info.out, fmt::format("version: 1\n"
                                  "line: {}\n"
                                  "lines digest: {}\n"
                                  "tables: synthetic\n"
                                  "clock: host-set\n"
                                  "clock value: 124.9\n"
                                  "entities: {}\n"
                                  "bodies: {}\n"
                                  "payload bytes: {}\n"
                                  "stored bytes: {}\n"
                                  "total bytes: {}\n",
                                  kLine, common::to_hex(digest.digest()), ref->world.entities().size(),
                                  ref->world.scene().body_count(), payload, stored, size));
  // The stored frame follows the 104-byte header and fills the rest of the file.
  EXPECT_EQ(std::stoull(stored) + 104, size);
  EXPECT_GT(std::stoull(payload), 0U);

  const auto json = run("snapshot --info --json " + snapshot);
  ASSERT_EQ(json.code, kSuccess) << json.err;
  EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 1) << json.out;
  const nlohmann::ordered_json expected = {
      {"version", 1},
      {"line", kLine},
      {"lines_digest", common::to_hex(digest.digest())},
      {"tables", "synthetic"},
      {"clock", "host-set"},
      {"clock_value", 124.9},
      {"entities", ref->world.entities().size()},
      {"bodies", ref->world.scene().body_count()},
      {"payload_bytes", std::stoull(payload)},
      {"stored_bytes", std::stoull(stored)},
      {"total_bytes", size},
  };
  EXPECT_EQ(nlohmann::ordered_json::parse(json.out), expected) << json.out;
}

// A snapshot of a world no session fed, under the wall clock, over an archive's tables: what
// --info has no value for reads "none" (null in JSON), and the tables are their digest.
TEST_F(SnapshotCli, InfoOfASnapshotWithoutASessionOverLoadedTables) {
  const auto files = fixtures::write_sample_data(dir.path());
  const auto archive = dat::SwaReader::open(files.archive);
  ASSERT_TRUE(archive.has_value());
  auto tables = world::bootstrap::bootstrap_from_archive(*archive);
  ASSERT_TRUE(tables.has_value());
  const auto world = world::state::WorldState::new_(std::make_shared<const world::bootstrap::WorldBootstrap>(*tables));
  const auto identity = snap::tables_identity(world);
  ASSERT_FALSE(identity.synthetic);
  ASSERT_TRUE(snap::save_file(world, dir.file("plain.snapshot")).has_value());

  const auto info = run("snapshot --info " + path("plain.snapshot"));
  ASSERT_EQ(info.code, kSuccess) << info.err;
  const auto shown = lines_of(info.out);
  ASSERT_EQ(shown.size(), 11U) << info.out;
  EXPECT_EQ(shown[1], "line: none");
  EXPECT_EQ(shown[2], "lines digest: none");
  EXPECT_EQ(shown[3], "tables: " + common::to_hex(identity.digest));
  EXPECT_EQ(shown[4], "clock: wall");
  EXPECT_EQ(shown[5], "clock value: none");
  EXPECT_EQ(shown[6], "entities: 0");
  const auto json = nlohmann::json::parse(run("snapshot --json --info " + path("plain.snapshot")).out);
  EXPECT_TRUE(json["line"].is_null());
  EXPECT_TRUE(json["lines_digest"].is_null());
  EXPECT_TRUE(json["clock_value"].is_null());
  EXPECT_EQ(json["tables"], common::to_hex(identity.digest));
}

// Every failure: the exit status, the one line on stderr, nothing on stdout, and no snapshot
// written by a `snapshot` that failed.
TEST_F(SnapshotCli, FailuresAreOneLineAndPrintNothing) {
  const auto files = fixtures::write_sample_data(dir.path());
  const std::string session = (kGolden / "fight.input.jsonl").string();
  const auto lines = lines_of(fixtures::read_text(session));
  ASSERT_EQ(lines.size(), 16U);
  const std::string good = path("good.snapshot");
  ASSERT_EQ(run(fmt::format("snapshot {} --at 6 -o {} -q", session, good)).code, kSuccess);
  const std::string over_archive = path("archive.snapshot");
  ASSERT_EQ(run(fmt::format("snapshot {} --at 6 -o {} -q --archive {}", session, over_archive, files.archive.string()))
                .code,
            kSuccess);
  const Bytes bytes = bytes_of(fixtures::read_text(good));
  ASSERT_GT(bytes.size(), 200U);

  // Damaged copies of the good snapshot.
  const auto damaged = [&](const char* name, auto&& change) {
    Bytes copy = bytes;
    change(copy);
    fixtures::write_file(dir.file(name), copy);
    return path(name);
  };
  const std::string cut = damaged("cut.snapshot", [](Bytes& b) { b.resize(b.size() - 10); });
  // The frame's last four bytes are its content checksum.
  const std::string checksum = damaged("checksum.snapshot", [](Bytes& b) { b.back() ^= 0x01; });
  const std::string header = damaged("header.snapshot", [](Bytes& b) { b[64] ^= 0x01; });  // the entity count
  const std::string newer = damaged("newer.snapshot", [](Bytes& b) { b[4] = 2; });           // the format version

  // A snapshot of a world no session fed.
  ASSERT_TRUE(snap::save_file(world::state::WorldState::synthetic(), dir.file("plain.snapshot")).has_value());
  const std::string plain = path("plain.snapshot");

  // The session with its third line changed (one space more), with only 3 lines, and with a
  // malformed fourth line.
  std::vector<std::string> changed = lines;
  changed[2] += " ";
  fixtures::write_file(dir.file("changed.jsonl"), joined(changed));
  fixtures::write_file(dir.file("short.jsonl"), joined({lines.begin(), lines.begin() + 3}));
  std::vector<std::string> broken = lines;
  broken[3] = R"({"kind":"NoSuchMessage"})";
  fixtures::write_file(dir.file("broken.jsonl"), joined(broken));
  const auto broken_error = run("replay " + path("broken.jsonl"));
  ASSERT_EQ(broken_error.code, kFailed);

  const auto archive_tables = [&] {
    const auto archive = dat::SwaReader::open(files.archive);
    auto tables = world::bootstrap::bootstrap_from_archive(*archive);
    const auto w = world::state::WorldState::new_(std::make_shared<const world::bootstrap::WorldBootstrap>(*tables));
    return snap::tables_identity(w).to_string();
  }();

  const std::string out = path("out.snapshot");
  const std::string absent = path("absent.snapshot");
  const struct {
    std::string args;
    std::string error;
    int code = kFailed;
  } cases[] = {
      // Snapshots that do not read back: the library's reason after the file's name.
      {"replay " + session + " --from " + cut,
       fmt::format("sorrelwick: {}: truncated snapshot: {} of {} bytes\n", cut, bytes.size() - 10, bytes.size())},
      {"snapshot --info " + cut,
       fmt::format("sorrelwick: {}: truncated snapshot: {} of {} bytes\n", cut, bytes.size() - 10, bytes.size())},
      {"replay " + session + " --from " + checksum,
       "sorrelwick: " + checksum + ": damaged snapshot: the payload's checksum does not match\n"},
      {"replay " + session + " --from " + header,
       "sorrelwick: " + header + ": damaged snapshot: the header's check does not match\n"},
      {"snapshot --info " + header, "sorrelwick: " + header + ": damaged snapshot: the header's check does not match\n"},
      {"replay " + session + " --from " + newer,
       "sorrelwick: " + newer + ": snapshot format version 2 is newer than this build reads (up to version 1)\n"},
      {"snapshot --info " + newer,
       "sorrelwick: " + newer + ": snapshot format version 2 is newer than this build reads (up to version 1)\n"},
      {"replay " + session + " --from " + over_archive,
       "sorrelwick: " + over_archive + ": snapshot taken over other tables: it needs " + archive_tables +
           ", the world has synthetic\n"},
      {"replay " + session + " --from " + good + " --archive " + files.archive.string(),
       "sorrelwick: " + good + ": snapshot taken over other tables: it needs synthetic, the world has " +
           archive_tables + "\n"},
      {"replay " + session + " --from " + session,
       "sorrelwick: " + session + ": not a snapshot (it does not start with the snapshot magic)\n"},
      {"snapshot --info " + session,
       "sorrelwick: " + session + ": not a snapshot (it does not start with the snapshot magic)\n"},
      {"replay " + session + " --from " + absent, "sorrelwick: cannot open " + absent + ": No such file or directory\n"},
      {"replay " + session + " --from " + plain,
       "sorrelwick: " + plain +
           ": the snapshot records no session line to resume after (`sorrelwick snapshot` writes one that does)\n"},
      // Sessions that are not the one the snapshot was taken from.
      {"replay " + path("changed.jsonl") + " --from " + good,
       "sorrelwick: " + path("changed.jsonl") + ": line 6: lines 1 to 6 are not the lines the snapshot was taken after\n"},
      {"replay " + path("short.jsonl") + " --from " + good,
       "sorrelwick: " + path("short.jsonl") +
           ": line 3: the session ends at line 3, before line 6 the snapshot was taken after\n"},
      {"replay --from - -", "sorrelwick: the session and the snapshot cannot both come from standard input (see --help)\n",
       kUsageError},
      // Taking a snapshot.
      {fmt::format("snapshot {} --at 17 -o {}", session, out),
       "sorrelwick: --at 17 is past the end of " + session + ", which ends at line 16 (see --help)\n", kUsageError},
      {fmt::format("snapshot {} --at 0 -o {}", session, out),
       "sorrelwick: --at: expected a line number, 1 or more (line 1 is the header), got '0' (see --help)\n",
       kUsageError},
      {fmt::format("snapshot {} --at 6 -o {}", path("broken.jsonl"), out), broken_error.err},
      {fmt::format("snapshot {} -o {}", session, out), "sorrelwick: --at is required (see --help)\n", kUsageError},
      {fmt::format("snapshot {} --at 3", session), "sorrelwick: --output is required (see --help)\n", kUsageError},
      {fmt::format("snapshot --info {} {}", good, session),
       "sorrelwick: The following argument was not expected: " + session + " (see --help)\n", kUsageError},
      {fmt::format("snapshot --info {} -o {}", good, out), "sorrelwick: --output excludes --info (see --help)\n",
       kUsageError},
      {fmt::format("snapshot --info {} --at 3", good), "sorrelwick: --at excludes --info (see --help)\n", kUsageError},
      {fmt::format("snapshot --json {} --at 3 -o {}", session, out), "sorrelwick: --json requires --info (see --help)\n",
       kUsageError},
  };
  for (const auto& c : cases) {
    const auto r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args;
    EXPECT_EQ(r.err, c.error) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.args;
  }

  // A snapshot that cannot be written: one line naming the file, and nothing printed.
  const std::string nowhere = path("no-such-dir") + "/x.snapshot";
  const auto unwritten = run(fmt::format("snapshot {} --at 6 -o {}", session, nowhere));
  EXPECT_EQ(unwritten.code, kFailed);
  EXPECT_EQ(unwritten.err, "sorrelwick: cannot create " + nowhere + ": No such file or directory\n");
  EXPECT_EQ(std::count(unwritten.err.begin(), unwritten.err.end(), '\n'), 1) << unwritten.err;
  EXPECT_EQ(unwritten.out, "");

  // A malformed line after line N is never read by `snapshot --at N`.
  const auto before_broken = run(fmt::format("snapshot {} --at 3 -o {} -q", path("broken.jsonl"), out));
  EXPECT_EQ(before_broken.code, kSuccess) << before_broken.err;
}

}  // namespace
}  // namespace sorrelwick::cli
