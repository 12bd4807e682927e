// SPDX-License-Identifier: MIT
// Snapshots against recorded sessions: for every session, at every line, the world saved there and
// restored resumes the session with exactly the events, summary and final snapshot of the run that
// was never interrupted, and saving the restored world gives the bytes it was restored from. A
// field the snapshot forgot shows up here as a difference in some later event.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sorrelwick/replay/replayer.hpp"
#include "sorrelwick/world/snapshot.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::replay {
namespace {

namespace snap = world::snapshot;

struct SessionRun {
  std::string events;
  std::string errors;
  std::string summary;
  std::vector<std::uint8_t> final_snapshot;
  ReplayStats stats;
};

// Replays `session` into `world` with `options`, going on past malformed lines (one of the
// sessions holds some on purpose); their texts are collected.
SessionRun run(const std::string& session, world::state::WorldState& world, ReplayOptions options) {
  std::istringstream in(session);
  std::ostringstream out;
  SessionRun r;
  options.keep_going = true;
  r.stats = replay_stream(in, world, out, options, [&](const ParseError& e) { r.errors += e.to_string() + "\n"; });
  r.events = out.str();
  r.summary = summary_json(world);
  r.final_snapshot = snap::save(world);
  return r;
}

// The lines of `text` ("{\"line\":N,..." events or "line N: ..." errors) about lines after `line`.
std::string tail_after(const std::string& text, std::size_t line) {
  std::istringstream in(text);
  std::string out;
  for (std::string l; std::getline(in, l);) {
    const std::size_t n = std::stoul(l.substr(l.starts_with("{") ? 8 : 5));
    if (n > line) out += l + "\n";
  }
  return out;
}

std::vector<std::filesystem::path> sessions() {
  const std::filesystem::path root(SORRELWICK_SOURCE_ROOT);
  std::vector<std::filesystem::path> out;
  for (const auto& entry : std::filesystem::directory_iterator(root / "tests/data/replay")) {
    if (entry.path().string().ends_with(".input.jsonl")) out.push_back(entry.path());
  }
  // Every message kind once, and the quick reader's forms: more fields than the golden sessions.
  out.push_back(root / "fuzz/corpus/replay_lines/every_message_kind.jsonl");
  out.push_back(root / "fuzz/corpus/replay_lines/quick_reading_forms.jsonl");
  std::sort(out.begin(), out.end());
  return out;
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A world that reads the clock the host sets from its first line on (0 until the session sets
// it), so that nothing in it depends on when it runs, not even the instants bodies are stamped
// with: its snapshots can be compared byte for byte. As recorded, a session's first lines run on
// the wall clock, and only its events are the same from run to run.
world::state::WorldState world_on(bool host_clock) {
  auto w = world::state::WorldState::synthetic();
  if (host_clock) w.set_host_clock_secs(0.0);
  return w;
}

TEST(SnapshotRoundTrip, EveryLineOfEverySessionResumesExactly) {
  const auto all = sessions();
  ASSERT_GE(all.size(), 9U);
  for (const auto& path : all) {
    const std::string session = read_file(path);
    for (const bool host_clock : {false, true}) {
      SCOPED_TRACE(path.filename().string() + (host_clock ? " on the host-set clock" : " as recorded"));
      auto whole_world = world_on(host_clock);
      const SessionRun whole = run(session, whole_world, {});
      ASSERT_GT(whole.stats.lines, 1U);
      const bool exact_bytes = whole_world.host_clock_secs().has_value() && host_clock;
      for (std::size_t n = 1; n <= whole.stats.lines; ++n) {
        SCOPED_TRACE("after line " + std::to_string(n));
        auto before = world_on(host_clock);
        const SessionRun head = run(session, before, {.stop_after = n});
        ASSERT_EQ(head.stats.lines, n);
        const snap::SaveOptions mark{.session = snap::SessionMark{n, head.stats.lines_digest}};
        const auto bytes = snap::save(before, mark);

        auto restored = snap::restore(bytes);
        ASSERT_TRUE(restored.has_value()) << restored.error().to_string();
        if (exact_bytes && before.host_clock_secs()) {
          EXPECT_EQ(snap::save(*restored, mark), bytes) << "save, restore, save changed the bytes";
        }

        const SessionRun tail = run(session, *restored, {.resume_after = n, .resume_digest = head.stats.lines_digest});
        EXPECT_EQ(tail.events, tail_after(whole.events, n));
        EXPECT_EQ(tail.errors, tail_after(whole.errors, n));
        EXPECT_EQ(tail.summary, whole.summary);
        if (exact_bytes) {
          EXPECT_EQ(tail.final_snapshot, whole.final_snapshot) << "the resumed world ends in another state";
        }
      }
    }
  }
}

TEST(SnapshotRoundTrip, ResumingRefusesOtherLines) {
  const std::string session = read_file(std::filesystem::path(SORRELWICK_SOURCE_ROOT) / "tests/data/replay/fight.input.jsonl");
  auto world = world::state::WorldState::synthetic();
  const SessionRun head = run(session, world, {.stop_after = 3});
  // The same session with its third line changed.
  std::istringstream in(session);
  std::string changed;
  std::size_t n = 0;
  for (std::string l; std::getline(in, l);) changed += (++n == 3 ? l + " " : l) + "\n";
  std::istringstream changed_in(changed);
  std::ostringstream out;
  std::vector<ParseError> errors;
  const auto stats = replay_stream(changed_in, world, out, {.resume_after = 3, .resume_digest = head.stats.lines_digest},
                                   [&](const ParseError& e) { errors.push_back(e); });
  EXPECT_EQ(stats.errors, 1U);
  ASSERT_EQ(errors.size(), 1U);
  EXPECT_EQ(errors[0].to_string(), "line 3: lines 1 to 3 are not the lines the snapshot was taken after");
  EXPECT_EQ(out.str(), "");

  // A session shorter than the mark.
  std::istringstream short_in(session.substr(0, session.find('\n') + 1));
  errors.clear();
  replay_stream(short_in, world, out, {.resume_after = 3, .resume_digest = head.stats.lines_digest},
                [&](const ParseError& e) { errors.push_back(e); });
  ASSERT_EQ(errors.size(), 1U);
  EXPECT_EQ(errors[0].to_string(), "line 1: the session ends at line 1, before line 3 the snapshot was taken after");

  std::istringstream empty_in("");
  errors.clear();
  replay_stream(empty_in, world, out, {.resume_after = 3, .resume_digest = head.stats.lines_digest},
                [&](const ParseError& e) { errors.push_back(e); });
  ASSERT_EQ(errors.size(), 1U);
  EXPECT_EQ(errors[0].to_string(), "line 3: the session is empty; the snapshot was taken after this line");
}

}  // namespace
}  // namespace sorrelwick::replay
