// SPDX-License-Identifier: MIT
// The live page's picture of a world: kept up to date from each line's events, it must be the
// picture a fresh look at the whole world gives, after every line of every golden session.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sorrelwick/replay/format.hpp"
#include "sorrelwick/replay/replayer.hpp"
#include "sorrelwick/view/live_world.hpp"
#include "sorrelwick/world.hpp"
#include "sorrelwick/world/events/world_event.hpp"

namespace sorrelwick::view {
namespace {

// Replays recorded sessions into a World and checks that a LiveWorld kept up from each line's
// events gives the same state JSON as one built anew from the world. The session tests share
// replay_lines, which parses a line, applies it to the world and only then hands the events to a
// callback. There changes() must come before apply(), since the second takes in what the first
// worked out. The remaining tests use no session and check player seeding, the merging of two
// changes and the escaping of names on small hand-made values.
std::vector<std::filesystem::path> golden_sessions() {
  std::vector<std::filesystem::path> out;
  for (const auto& entry : std::filesystem::directory_iterator(SORRELWICK_SOURCE_ROOT "/tests/data/replay")) {
    if (entry.path().string().ends_with(".input.jsonl")) out.push_back(entry.path());
  }
  // A directory iterator gives its entries in no specified order; sorting makes runs comparable.
  std::sort(out.begin(), out.end());
  return out;
}

// Applies the lines of `text` one by one, calling `after(number, events)` after each.
template <typename F>
void replay_lines(World& world, const std::string& text, F after) {
  replay::LineParser parser;
  replay::Replayer replayer(world);
  std::istringstream in(text);
  std::string line;
  // Blank lines are skipped but still counted, so a text of "a", an empty line and "b" calls
  // `after` with 1 and 3.
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto parsed = parser.parse(line, number);
    // ASSERT_TRUE returns from this function only, which is why it returns void; a line that does
    // not parse ends the replay.
    ASSERT_TRUE(parsed) << parsed.error().to_string();
    world::events::WorldEvents events;
    replayer.apply(*parsed, events);
    after(number, events);
  }
}

// A file that cannot be opened reads as an empty string, which replay_lines treats as a session
// without lines.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LiveWorld, FollowingTheEventsGivesTheWholeWorldsPictureAfterEveryLine) {
  const auto sessions = golden_sessions();
  // With no sessions found the loop below would check nothing and pass, hence the lower bound.
  ASSERT_GE(sessions.size(), 5U);
  for (const auto& path : sessions) {
    SCOPED_TRACE(path.filename().string());
    World world = World::synthetic();
    LiveWorld live(world);
    std::size_t changed_lines = 0;
    replay_lines(world, read_file(path), [&](std::size_t number, const world::events::WorldEvents& events) {
      // The world already holds this line's effects here. Without the apply() that follows, `live`
      // would fall behind and the comparison would fail.
      const auto change = live.changes(number, events);
      if (!change.objects.empty() || !change.removed.empty()) ++changed_lines;
      live.apply(change);
      // Built from the whole world without the events, so a change that no event led `live` to
      // shows up as a difference.
      const LiveWorld fresh(world, number);
      ASSERT_EQ(live.state_json(), fresh.state_json()) << "after line " << number;
    });
    // Two pictures that never change would also be equal; this shows that the updates were really
    // exercised.
    EXPECT_GT(changed_lines, 0U) << "the session changes objects";
  }
}

TEST(LiveWorld, StateDocumentHasTheContractsShape) {
  World world = World::synthetic();
  LiveWorld live(world);
  std::size_t last = 0;
  replay_lines(world, read_file(SORRELWICK_SOURCE_ROOT "/tests/data/replay/ground_container.input.jsonl"),
               [&](std::size_t number, const world::events::WorldEvents& events) {
                 live.apply(live.changes(number, events));
                 last = number;
               });
  const auto state = nlohmann::json::parse(live.state_json());
  EXPECT_EQ(state["line"], last);
  EXPECT_TRUE(state["clock"].is_number());
  ASSERT_FALSE(state["objects"].empty());
  std::string previous;
  bool some_off_map = false;
  for (const auto& o : state["objects"]) {
    // nlohmann::json keeps object keys sorted by default, so this checks which keys are present,
    // not the order they were written in.
    std::vector<std::string> keys;
    for (const auto& [k, v] : o.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"guid", "kind", "name", "position"}));
    const auto guid = o["guid"].get<std::string>();
    // "0x" and eight hex digits, as in "0x50000001".
    EXPECT_EQ(guid.size(), 10U);
    // `previous` starts empty, which sorts before any guid, so the first object passes. The strict
    // comparison also rules out duplicates, and the fixed width lets text order stand for numeric
    // order.
    EXPECT_LT(previous, guid) << "ascending by guid";
    previous = guid;
    const auto kind = o["kind"].get<std::string>();
    EXPECT_TRUE(kind == "player" || kind == "creature" || kind == "item" || kind == "other") << kind;
    if (o["position"].is_null()) {
      some_off_map = true;
    } else {
      for (const char* k : {"x", "y", "z", "heading"}) EXPECT_TRUE(o["position"][k].is_number()) << k;
      EXPECT_GE(o["position"]["heading"].get<double>(), 0.0);
      EXPECT_LT(o["position"]["heading"].get<double>(), 360.0);
    }
  }
  // Makes sure that the null branch above was taken at least once.
  EXPECT_TRUE(some_off_map) << "the session puts an item into a container";
}

TEST(LiveWorld, ThePlayerIsWhereTheServerPutItAndSeedingShowsIt) {
  World world = World::synthetic();
  LiveWorld live(world);
  EXPECT_EQ(live.state_json(), R"({"line":0,"clock":null,"objects":[]})");
  common::WorldPosition at;
  at.landblock_id = 0xA9B40019;  // landblock (0xA9, 0xB4), cell 0x19
  at.coords = {80.0F, 80.0F, 94.0F};
  world.seed_player(common::Guid(0x50000001), "Ann", at);
  const auto change = live.changes(1, {});  // seeding names no object in any event
  ASSERT_EQ(change.objects.size(), 1U);
  // The position is global: x is 0xA9 (169) * 192 + 80 = 32528, and y is 0xB4 (180) * 192 + 80 =
  // 34640.
  EXPECT_EQ(object_json(change.objects[0]),
            R"({"guid":"0x50000001","kind":"player","name":"Ann","position":{"x":32528,"y":34640,"z":94,"heading":0}})");
  live.apply(change);
  EXPECT_TRUE(live.changes(2, {}).objects.empty()) << "an unchanged player is not sent again";
}

TEST(LiveWorld, MergedChangesKeepTheLaterStateOfEachObject) {
  const auto obj = [](std::uint32_t g, float x) {
    return LiveObject{common::Guid(g), "item", "o", LivePosition{x, 0, 0, 0}};
  };
  const struct {
    const char* what;
    LiveChange earlier, later;
    std::string merged;
  } cases[] = {
      {"the later position wins", {1, 5.0, {obj(1, 1)}, {}}, {2, 6.0, {obj(1, 2)}, {}},
       R"({"line":2,"clock":6,"objects":[{"guid":"0x00000001","kind":"item","name":"o","position":{"x":2,"y":0,"z":0,"heading":0}}],"removed":[]})"},
      {"stored then removed is removed", {1, {}, {obj(2, 1)}, {}}, {2, {}, {}, {common::Guid(2)}},
       R"({"line":2,"clock":null,"objects":[],"removed":["0x00000002"]})"},
      {"removed then stored again is stored", {1, {}, {}, {common::Guid(3)}}, {2, {}, {obj(3, 7)}, {}},
       R"({"line":2,"clock":null,"objects":[{"guid":"0x00000003","kind":"item","name":"o","position":{"x":7,"y":0,"z":0,"heading":0}}],"removed":[]})"},
      {"objects of both, ascending", {1, {}, {obj(9, 1)}, {}}, {4, {}, {obj(4, 1)}, {common::Guid(5)}},
       R"({"line":4,"clock":null,"objects":[{"guid":"0x00000004","kind":"item","name":"o","position":{"x":1,"y":0,"z":0,"heading":0}},{"guid":"0x00000009","kind":"item","name":"o","position":{"x":1,"y":0,"z":0,"heading":0}}],"removed":["0x00000005"]})"},
  };
  // Taken by value because merge_into writes into its first argument and the table is const.
  for (auto c : cases) {
    merge_into(c.earlier, c.later);
    EXPECT_EQ(change_json(c.earlier), c.merged) << c.what;
  }
}

TEST(LiveWorld, NamesAreJsonTextWhateverTheirBytes) {
  // The name mixes a quote, a backslash, a newline, a control byte, a lone 0xFF that is not valid
  // UTF-8, a closing script tag and U+2028.
  const LiveObject o{common::Guid(7), "other", "a\"b\\c\n\x01\xFF</script>\xE2\x80\xA8", std::nullopt};
  const auto text = object_json(o);
  // The parser throws on raw control characters and on invalid UTF-8, so getting past this line
  // shows that the text is well-formed JSON.
  const auto parsed = nlohmann::json::parse(text);
  EXPECT_EQ(parsed["name"], "a\"b\\c\n\x01\xEF\xBF\xBD</script>\xE2\x80\xA8") << "a stray byte reads as U+FFFD";
  EXPECT_TRUE(parsed["position"].is_null());
}

}  // namespace
}  // namespace sorrelwick::view
