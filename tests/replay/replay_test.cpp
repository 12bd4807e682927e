// SPDX-License-Identifier: MIT
// Replaying streams: a session recorded by a host replays to the same events as the live run,
// events carry the line that caused them, and malformed lines stop the replay (or not).

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sorrelwick/replay/replay_writer.hpp"
#include "sorrelwick/replay/replayer.hpp"
#include "sorrelwick/world/handlers/routing.hpp"

namespace sorrelwick::replay {
namespace {

namespace gm = protocol::game_messages;
namespace ge = protocol::game_events;
using common::Guid;

constexpr Guid kPlayer{0x50000001};
constexpr Guid kWolf{0x80000A01};
constexpr std::uint32_t kCell = 0xA9B40019;

common::WorldPosition at(float x, float y) {
  common::WorldPosition p;
  p.landblock_id = kCell;
  p.coords = {x, y, 94.0F};
  return p;
}

protocol::GameMessage event(protocol::GameEventMessage::Kind kind) {
  return gm::GameEvent{protocol::GameEventMessage{{kPlayer}, std::move(kind)}};
}

// A host session: the host records each thing it does, does it, and writes the events it gets
// the way `sorrelwick replay` does.
class RecordingHost {
 public:
  RecordingHost() : recorder_(recorded_) {}

  void seed(const std::string& name = "Ann") {
    recorder_.record_seed_player(kPlayer, name, at(80.0F, 80.0F));
    world_.seed_local_player_entity(kPlayer, name, at(80.0F, 80.0F));
  }
  void clock(double seconds) {
    recorder_.record_clock(seconds);
    world_.set_host_clock_secs(seconds);
  }
  void message(const protocol::GameMessage& m) {
    recorder_.record(m);
    world::events::WorldEvents events;
    world::handlers::handle_message(world_, m, events);
    write(events);
  }
  void tick() {
    recorder_.record_tick();
    write(world_.tick());
  }

  std::string recorded() {
    recorder_.flush();
    return recorded_.str();
  }
  std::string live_events() { return fmt::to_string(live_); }

 private:
  void write(const world::events::WorldEvents& events) {
    for (const auto& e : events) {
      write_event(live_, e, recorder_.lines());
      live_.push_back('\n');
    }
  }

  std::ostringstream recorded_;
  ReplayWriter recorder_;
  world::state::WorldState world_ = world::state::WorldState::synthetic();
  fmt::memory_buffer live_;
};

struct Replayed {
  std::string events;
  std::vector<std::string> errors;
  ReplayStats stats;
};

Replayed replay_text(const std::string& text, ReplayOptions options = {}) {
  std::istringstream in(text);
  std::ostringstream out;
  auto world = world::state::WorldState::synthetic();
  Replayed r;
  r.stats = replay_stream(in, world, out, options, [&](const ParseError& e) { r.errors.push_back(e.to_string()); });
  r.events = out.str();
  return r;
}

TEST(Replay, ARecordedSessionReplaysToTheLiveEvents) {
  RecordingHost host;
  host.seed();
  host.clock(100.0);
  auto wolf = protocol::ObjectDescriptionData::with_guid(kWolf);
  wolf.public_description.name = "Grey Wolf";
  wolf.position = at(90.0F, 85.0F);
  host.message(gm::ObjectCreate{wolf});
  gm::UpdatePosition moved;
  moved.guid = kWolf;
  moved.position = at(91.5F, 85.25F);
  moved.position_sequence = 1;
  moved.flags = gm::kPositionFlagGrounded;
  host.message(moved);
  host.message(gm::VectorUpdate{kWolf, {1.0F, 0.5F, 0.0F}, {0.0F, 0.0F, 0.25F}, 0, 1});
  host.message(event(ge::UpdateHealth{kWolf, 0.25F}));
  host.message(gm::ObjectDelete{kWolf});
  host.clock(101.0);
  host.tick();

  const std::string live = host.live_events();
  ASSERT_NE(live.find("\"kind\":\"EntitySpawned\""), std::string::npos) << live;
  ASSERT_NE(live.find("\"kind\":\"EntityDespawned\""), std::string::npos) << live;
  const auto replayed = replay_text(host.recorded());
  EXPECT_TRUE(replayed.errors.empty());
  EXPECT_EQ(replayed.events, live);
  EXPECT_EQ(replayed.stats.applied, 10U);  // header, seed, two clocks, five messages, one tick
}

// A host may pass any bytes as a text. Whatever they are, every recorded line reads back to what
// was recorded, and the replay reports what the live world did, names included.
TEST(Replay, TextsOfAnyBytesReplayUnchanged) {
  // Pieces that make up the texts: ASCII, control characters, well-formed sequences of every
  // length, and the malformed ones (stray continuation, overlong, surrogate, past U+10FFFF, cut
  // short, bytes never used).
  const std::vector<std::string> pieces = {
      "a",        "Wolf ",    "\"",       "\\",       "\n",        std::string(1, '\0'), "\x1F",     "\x7F",
      "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E", "\x80",    "\xBF",     "\xC0\xAF",   "\xE0\x80\xAF",
      "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\xF0\x9D\x84", "\xC3", "\xFE", "\xFF", "\xF5\x80\x80\x80"};
  std::mt19937 rng(20261214);
  for (int round = 0; round < 300; ++round) {
    // Half the texts from the pieces, half from uniformly random bytes.
    std::string name;
    const std::size_t length = rng() % 12;
    for (std::size_t i = 0; i < length; ++i) {
      if (round % 2 == 0) {
        name += pieces[rng() % pieces.size()];
      } else {
        name += static_cast<char>(rng() % 256);
      }
    }

    RecordingHost host;
    host.seed(name);
    host.clock(100.0);
    auto wolf = protocol::ObjectDescriptionData::with_guid(kWolf);
    wolf.public_description.name = name + "!";
    wolf.position = at(90.0F, 85.0F);
    host.message(gm::ObjectCreate{wolf});
    const std::string recorded = host.recorded();

    std::istringstream lines(recorded);
    std::string line;
    LineParser parser;
    std::vector<ReplayLine> read;
    for (std::size_t n = 1; std::getline(lines, line); ++n) {
      auto back = parser.parse(line, n);
      ASSERT_TRUE(back) << back.error().to_string() << "\n" << line;
      read.push_back(std::move(*back));
    }
    ASSERT_EQ(read.size(), 4U) << recorded;
    EXPECT_EQ(std::get<SeedPlayer>(read[1]).name, name) << recorded;
    EXPECT_EQ(std::get<protocol::GameMessage>(read[3]), protocol::GameMessage(gm::ObjectCreate{wolf})) << recorded;

    const auto replayed = replay_text(recorded);
    EXPECT_TRUE(replayed.errors.empty()) << recorded;
    EXPECT_EQ(replayed.events, host.live_events());
  }
}

// Texts that are UTF-8 are written as JSON strings, as they always were; others as {"hex": ...}.
TEST(Replay, TextsThatAreNotUtf8AreWrittenAsHex) {
  const struct {
    std::string name;
    std::string written;
  } cases[] = {
      {"Ann", R"("Ann")"},
      {"Gr\xC3\xBC\xC3\x9F" "e \xF0\x9D\x84\x9E", "\"Gr\xC3\xBC\xC3\x9F" "e \xF0\x9D\x84\x9E\""},
      {"tab\there", R"("tab\there")"},
      {"Ann\xFF", R"({"hex":"416e6eff"})"},
      {"\xED\xA0\x80", R"({"hex":"eda080"})"},
      {"\xC3", R"({"hex":"c3"})"},
  };
  for (const auto& c : cases) {
    fmt::memory_buffer out;
    write_line(out, SeedPlayer{kPlayer, c.name, at(1.0F, 2.0F)});
    const std::string text = fmt::to_string(out);
    EXPECT_NE(text.find(",\"name\":" + c.written + ",\"position\""), std::string::npos) << text;
  }
  // The reader is as strict about the hex form as about any other value.
  LineParser parser;
  const auto odd = parser.parse(R"({"seed_player":{"guid":"0x50000001","name":{"hex":"abc"}}})", 4);
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().field, "seed_player.name.hex");
  const auto other_key = parser.parse(R"({"seed_player":{"guid":"0x50000001","name":{"text":"41"}}})", 4);
  ASSERT_FALSE(other_key);
  EXPECT_EQ(other_key.error().to_string(),
            "line 4: field \"seed_player.name\": expected a string, or an object with the one key \"hex\"");
}

TEST(Replay, EventsCarryTheLineThatCausedThem) {
  const auto r = replay_text(
      "\xEF\xBB\xBF{\"format\":\"sorrelwick-replay\",\"version\":1}\n"
      "\n"
      "{\"kind\":\"PlayerTeleport\",\"teleport_sequence\":5}\r\n");
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.events,
            "{\"line\":3,\"kind\":\"RuntimeBodiesReset\",\"cause\":\"TeleportOrWorldReset\"}\n"
            "{\"line\":3,\"kind\":\"TeleportStarted\",\"sequence\":5}\n");
  EXPECT_EQ(r.stats.lines, 3U);
  EXPECT_EQ(r.stats.events, 2U);
}

// An observer sees each applied line before and after it is applied, in order, with the world as
// it stands then and the events of the line; a malformed or blank line is not shown to it.
TEST(Replay, AnObserverSeesEveryAppliedLineAroundItsApplication) {
  std::istringstream in(
      "{\"format\":\"sorrelwick-replay\",\"version\":2}\n"
      "\n"
      "{\"clock\":7.5}\n"
      "{\"kind\":\"PlayerTeleport\",\"teleport_sequence\":5}\n"
      "{\"tick\":\"x\"}\n"
      "{\"tick\":null}\n");
  std::ostringstream out;
  auto world = world::state::WorldState::synthetic();
  std::vector<std::string> seen;
  ReplayObserver observer;
  observer.write_events = false;
  observer.before_apply = [&](std::size_t n, const ReplayLine& line) {
    seen.push_back(fmt::format("before {} ({}) clock {}", n, line.index(), world.host_clock_secs().value_or(-1.0)));
  };
  observer.after_apply = [&](std::size_t n, const ReplayLine&, const world::events::WorldEvents& events) {
    seen.push_back(fmt::format("after {} clock {} events {}", n, world.host_clock_secs().value_or(-1.0), events.size()));
  };
  std::size_t errors = 0;
  const auto stats = replay_stream(in, world, out, {.keep_going = true}, [&](const ParseError&) { ++errors; }, observer);
  EXPECT_EQ(errors, 1U);
  EXPECT_EQ(out.str(), "") << "the events are not written";
  EXPECT_EQ(stats.events, 2U) << "but still counted";
  const std::vector<std::string> expected = {
      "before 1 (0) clock -1", "after 1 clock -1 events 0",  "before 3 (2) clock -1", "after 3 clock 7.5 events 0",
      "before 4 (1) clock 7.5", "after 4 clock 7.5 events 2", "before 6 (3) clock 7.5", "after 6 clock 7.5 events 0",
  };
  EXPECT_EQ(seen, expected);
}

TEST(Replay, AMalformedLineStopsTheReplayUnlessToldToKeepGoing) {
  const std::string text =
      "{\"format\":\"sorrelwick-replay\",\"version\":1}\n"
      "{\"kind\":\"PlayerTeleport\",\"teleport_sequence\":\"x\"}\n"
      "{\"kind\":\"PlayerTeleport\",\"teleport_sequence\":6}\n";
  const auto stopped = replay_text(text);
  ASSERT_EQ(stopped.errors.size(), 1U);
  EXPECT_EQ(stopped.errors[0], "line 2: field \"teleport_sequence\": expected an integer, got a string");
  EXPECT_EQ(stopped.events, "");

  const auto going = replay_text(text, {.keep_going = true});
  EXPECT_EQ(going.errors.size(), 1U);
  EXPECT_EQ(going.stats.errors, 1U);
  EXPECT_NE(going.events.find("{\"line\":3,\"kind\":\"TeleportStarted\",\"sequence\":6}"), std::string::npos);
}

TEST(Replay, TheHeaderComesFirstAndOnlyFirst) {
  const auto missing = replay_text("{\"tick\":null}\n{\"tick\":null}\n", {.keep_going = true});
  ASSERT_EQ(missing.errors.size(), 1U);  // stops at once, even with keep_going
  EXPECT_EQ(missing.errors[0],
            "line 1: expected the header {\"format\": \"sorrelwick-replay\", \"version\": 2} first");
  const auto twice = replay_text(
      "{\"format\":\"sorrelwick-replay\",\"version\":1}\n{\"format\":\"sorrelwick-replay\",\"version\":1}\n");
  ASSERT_EQ(twice.errors.size(), 1U);
  EXPECT_EQ(twice.errors[0], "line 2: field \"format\": the header belongs on the first line only");
}

TEST(Replay, StepSolvesEveryBody) {
  const auto r = replay_text(
      "{\"format\":\"sorrelwick-replay\",\"version\":1}\n"
      "{\"seed_player\":{\"guid\":\"0x50000001\",\"name\":\"Ann\",\"position\":{\"landblock_id\":2847146009,"
      "\"coords\":{\"x\":80.0,\"y\":80.0,\"z\":94.0}}}}\n"
      "{\"kind\":\"ObjectCreate\",\"guid\":\"0x80000A01\",\"position\":{\"landblock_id\":2847146009,"
      "\"coords\":{\"x\":90.0,\"y\":85.0,\"z\":94.0}},\"velocity\":{\"x\":1.0,\"y\":0.0,\"z\":0.0}}\n"
      "{\"step\":0.5}\n");
  EXPECT_TRUE(r.errors.empty());
  // Both bodies are solved, in body-id order (entities before the local player).
  EXPECT_NE(r.events.find("{\"line\":4,\"kind\":\"RuntimeBodyChanged\",\"body_id\":{\"Entity\":\"0x80000A01\"}}\n"
                          "{\"line\":4,\"kind\":\"RuntimeBodyChanged\",\"body_id\":{\"LocalPlayer\":\"0x50000001\"}}"),
            std::string::npos)
      << r.events;
}

TEST(Replay, SummaryPicturesTheWorld) {
  auto world = world::state::WorldState::synthetic();
  EXPECT_EQ(summary_json(world),
            R"({"entities":0,"player":null,"inventory":[],"equipment":[],"fellowship":null,"trade":null,)"
            R"("open_containers":[]})");
  std::istringstream in(
      "{\"format\":\"sorrelwick-replay\",\"version\":1}\n"
      "{\"seed_player\":{\"guid\":\"0x50000001\",\"name\":\"Ann\"}}\n"
      "{\"kind\":\"RegisterTrade\",\"recipient\":\"0x50000001\",\"initiator\":\"0x50000001\",\"partner\":"
      "\"0x50000002\"}\n");
  std::ostringstream out;
  replay_stream(in, world, out, {}, [](const ParseError&) {});
  EXPECT_EQ(summary_json(world),
            R"({"entities":1,"player":{"guid":"0x50000001","name":"Ann"},"inventory":[],"equipment":[],)"
            R"("fellowship":null,"trade":{"self_side":{"items":[],"guid":"0x50000001","accepted":false},)"
            R"("partner_side":{"items":[],"guid":"0x50000002","accepted":false},"partner_guid":"0x50000002",)"
            R"("initiator_guid":"0x50000001"},"open_containers":[]})");
}

// A stream that hands out its text one line per read and pauses before each: a replay that runs
// as slowly as a loaded machine (or a host that waits between messages) would run it.
class SlowLines : public std::streambuf {
 public:
  SlowLines(std::string text, std::chrono::milliseconds pause) : text_(std::move(text)), pause_(pause) {}

 protected:
  int_type underflow() override {
    if (next_ >= text_.size()) return traits_type::eof();
    std::this_thread::sleep_for(pause_);
    const auto end = std::min(text_.find('\n', next_), text_.size() - 1) + 1;
    char* begin = text_.data() + next_;
    setg(begin, begin, text_.data() + end);
    next_ = end;
    return traits_type::to_int_type(*begin);
  }

 private:
  std::string text_;
  std::chrono::milliseconds pause_;
  std::size_t next_ = 0;
};

// A stream that hands out its text a few bytes per read, so that lines are cut at every point
// where a stream buffer may cut them (a refill in the middle of a line, between '\r' and '\n').
class ChunkedText : public std::streambuf {
 public:
  ChunkedText(std::string text, std::size_t chunk) : text_(std::move(text)), chunk_(chunk) {}

 protected:
  int_type underflow() override {
    if (next_ >= text_.size()) return traits_type::eof();
    char* begin = text_.data() + next_;
    next_ = std::min(next_ + chunk_, text_.size());
    setg(begin, begin, text_.data() + next_);
    return traits_type::to_int_type(*begin);
  }

 private:
  std::string text_;
  std::size_t chunk_;
  std::size_t next_ = 0;
};

// Every golden session gives its expected bytes when replayed at full speed, when replayed
// with a pause before every line (the clock lines set the world clock, so nothing depends on
// how long the replay takes) and when its stream hands out a few bytes at a time.
TEST(Replay, GoldenSessionsAreTheSameBytesHoweverSlowlyReplayed) {
  const std::filesystem::path dir = std::filesystem::path(SORRELWICK_SOURCE_ROOT) / "tests/data/replay";
  std::size_t sessions = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const auto name = entry.path().filename().string();
    if (!name.ends_with(".input.jsonl")) continue;
    ++sessions;
    const auto slurp = [](const std::filesystem::path& path) {
      std::ifstream in(path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string input = slurp(entry.path());
    const std::string expected =
        slurp(dir / (name.substr(0, name.size() - std::string_view(".input.jsonl").size()) + ".expected.jsonl"));
    const auto run = [&](std::chrono::milliseconds pause) {
      SlowLines lines(input, pause);
      std::istream in(&lines);
      std::ostringstream out;
      auto world = world::state::WorldState::synthetic();
      std::vector<std::string> errors;
      replay_stream(in, world, out, {}, [&](const ParseError& e) { errors.push_back(e.to_string()); });
      EXPECT_TRUE(errors.empty()) << name << ": " << errors.front();
      return out.str() + summary_json(world) + "\n";
    };
    const std::string fast = run(std::chrono::milliseconds(0));
    EXPECT_EQ(fast, expected) << name;
    EXPECT_EQ(run(std::chrono::milliseconds(3)), fast) << name << " replayed slowly";
    for (const std::size_t chunk : {1, 2, 7, 100}) {
      ChunkedText text(input, chunk);
      std::istream in(&text);
      std::ostringstream out;
      auto world = world::state::WorldState::synthetic();
      const auto stats = replay_stream(in, world, out, {}, [](const ParseError&) {});
      EXPECT_EQ(stats.errors, 0u) << name << " in chunks of " << chunk;
      EXPECT_EQ(out.str() + summary_json(world) + "\n", expected) << name << " in chunks of " << chunk;
    }
  }
  EXPECT_GE(sessions, 7U);
}

TEST(Replay, ALineLongerThanTheLimitStopsTheReplayEvenWhenKeepingGoing) {
  const std::string header = R"({"format":"sorrelwick-replay","version":1})";
  // At the limit a line is read (here: blank, so skipped); one byte more and the stream stops.
  const auto at_limit = replay_text(header + "\n" + std::string(kMaxLineBytes, ' ') + "\n{\"tick\":null}\n");
  EXPECT_TRUE(at_limit.errors.empty());
  EXPECT_EQ(at_limit.stats.applied, 2u);

  const auto over = replay_text(header + "\n" + std::string(kMaxLineBytes + 1, ' ') + "\n{\"tick\":null}\n",
                                {.keep_going = true});
  EXPECT_EQ(over.errors, std::vector<std::string>{"line 2: the line is longer than the limit of 1048576 bytes"});
  EXPECT_EQ(over.stats.applied, 1u) << "nothing after the long line";
  EXPECT_EQ(over.stats.lines, 2u);
}

}  // namespace
}  // namespace sorrelwick::replay
