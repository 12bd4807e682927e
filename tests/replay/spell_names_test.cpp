// SPDX-License-Identifier: MIT
// Spell names filled in over a list the host keeps: routing walks only what a message appends
// while the list is as the world left it, and the list comes out the same as when the whole list
// is walked after every message.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include <gtest/gtest.h>

#include "sorrelwick/content/soul_emote_catalog.hpp"
#include "sorrelwick/dat/motion_kinematics.hpp"
#include "sorrelwick/dat/skill_table.hpp"
#include "sorrelwick/dat/spell_table.hpp"
#include "sorrelwick/dat/xp_table.hpp"
#include "sorrelwick/replay/format.hpp"
#include "sorrelwick/replay/replayer.hpp"
#include "sorrelwick/world.hpp"
#include "sorrelwick/world/bootstrap/world_bootstrap.hpp"
#include "sorrelwick/world/handlers/routing.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::replay {
namespace {

using world::events::SpellLearned;
using world::events::WorldEvent;
using world::events::WorldEvents;
using world::handlers::MessageOutcome;
namespace ge = protocol::game_events;

// The synthetic tables, with a catalogue that names spells 2 and 3 (the golden sessions learn
// spells 1, 2 and 3).
world::bootstrap::WorldBootstrap naming_bootstrap() {
  dat::SpellTable spells;
  spells.id = dat::SpellTable::kId;
  for (const auto& [id, name] : {std::pair{2U, "Second Light"}, std::pair{3U, "Third Ward"}}) {
    dat::SpellBase spell;
    spell.name = name;
    spells.spells.emplace(id, spell);
  }
  return world::bootstrap::WorldBootstrap::new_(dat::SkillTable::default_(), std::move(spells),
                                                dat::XpTable::default_(), dat::MotionKinematics::new_(),
                                                content::SoulEmoteCatalog::new_());
}

World naming_world() { return World::from_bootstrap(naming_bootstrap()); }

WorldEvent unnamed(std::uint32_t spell_id) { return SpellLearned{nullptr, nullptr, spell_id}; }

bool is_named(const WorldEvent& event) { return std::get<SpellLearned>(event).spell_name != nullptr; }

protocol::GameMessage notice(std::uint32_t code) {
  return protocol::game_messages::GameEvent{protocol::GameEventMessage{{}, ge::StatusNotice{code}}};
}

// Every golden session into one list, with events the host put there before the world existed
// and more it appends as the session goes: after every line the list equals the one of a world
// that fills in names over the whole list after every applied message.
TEST(SpellNames, KeptListIsNamedAsByAWholeWalkAfterEveryMessage) {
  const std::filesystem::path dir = std::filesystem::path(SORRELWICK_SOURCE_ROOT) / "tests/data/replay";
  std::size_t sessions = 0;
  std::size_t named = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const auto name = entry.path().filename().string();
    if (!name.ends_with(".input.jsonl")) continue;
    ++sessions;
    auto kept = naming_world();
    auto whole = naming_world();
    Replayer kept_replayer(kept);
    Replayer whole_replayer(whole);
    WorldEvents kept_list{unnamed(2), unnamed(999)};
    WorldEvents whole_list = kept_list;

    LineParser parser;
    std::ifstream in(entry.path());
    std::string text;
    for (std::size_t number = 1; std::getline(in, text); ++number) {
      if (text.empty()) continue;
      auto line = parser.parse(text, number);
      ASSERT_TRUE(line) << name << ":" << number;
      if (const auto* message = std::get_if<protocol::GameMessage>(&*line)) {
        kept.handle(*message, kept_list);
        if (world::handlers::route_message(whole.state(), *message, whole_list) == MessageOutcome::Applied) {
          world::handlers::resolve_spell_names(whole.state(), whole_list);
        }
      } else {
        kept_replayer.apply(*line, kept_list);
        whole_replayer.apply(*line, whole_list);
      }
      if (number % 5 == 0) {  // the host's own, between two lines
        kept_list.push_back(unnamed(3));
        whole_list.push_back(unnamed(3));
      }
      ASSERT_EQ(kept_list, whole_list) << name << ":" << number;
    }
    for (const auto& event : kept_list) {
      named += std::holds_alternative<SpellLearned>(event) && is_named(event) ? 1 : 0;
    }
  }
  EXPECT_GE(sessions, 7U);
  EXPECT_GT(named, sessions) << "the sessions name spells, not only the host's";
}

// An event the world has already walked is rewritten in place to an unnamed spell: it shows
// whether the next message walks the old events again.
TEST(SpellNames, OldEventsAreWalkedOnlyWhenTheListChangedBehindTheWorld) {
  World w = World::from_bootstrap(naming_bootstrap());
  WorldEvents list;
  list.reserve(16);  // one buffer throughout
  ASSERT_EQ(w.handle(notice(1), list), MessageOutcome::Applied);
  w.tick(list);  // a tick learns no spell: the list stays as the world left it

  list.front() = unnamed(2);
  ASSERT_EQ(w.handle(notice(2), list), MessageOutcome::Applied);
  EXPECT_FALSE(is_named(list.front())) << "the old events were not walked";

  // A spell learned now is named; the old events are still not walked.
  ASSERT_EQ(w.handle(protocol::game_messages::GameEvent{protocol::GameEventMessage{{}, ge::MagicAddSpell{3}}}, list),
            MessageOutcome::Applied);
  EXPECT_EQ(*std::get<SpellLearned>(list.back()).spell_name, "Third Ward");
  EXPECT_FALSE(is_named(list.front()));

  // The host appended an event of its own: the whole list is walked again.
  list.push_back(unnamed(999));
  ASSERT_EQ(w.handle(notice(3), list), MessageOutcome::Applied);
  EXPECT_EQ(*std::get<SpellLearned>(list.front()).spell_name, "Second Light");

  // Another list, with the host's events in it, is walked from its first element.
  WorldEvents other{unnamed(2)};
  ASSERT_EQ(w.handle(notice(4), other), MessageOutcome::Applied);
  EXPECT_TRUE(is_named(other.front()));

  // A list the host drained has nothing old to walk: what the next message learns is named.
  list.clear();
  ASSERT_EQ(w.handle(protocol::game_messages::GameEvent{protocol::GameEventMessage{{}, ge::MagicAddSpell{2}}}, list),
            MessageOutcome::Applied);
  ASSERT_EQ(list.size(), 1U);
  EXPECT_EQ(*std::get<SpellLearned>(list.front()).spell_name, "Second Light");

  // A message nothing applies walks nothing, whatever the list holds.
  WorldEvents ignored{unnamed(2)};
  ASSERT_EQ(w.handle(protocol::game_messages::IgnoredMessage{0xF7B0}, ignored), MessageOutcome::Ignored);
  EXPECT_FALSE(is_named(ignored.front()));
}

// Position packs and motion, the kinds routing sends straight to their handler, into a list the
// host changed behind the world: the old events are walked when the message applied, and only then.
TEST(SpellNames, PositionAndMotionWalkAChangedListOnlyWhenApplied) {
  namespace msg = protocol::game_messages;
  const common::Guid stored{0x80000010};
  const common::Guid unknown{0x80000099};
  const auto pack = [](common::Guid guid) {
    msg::UpdatePosition m;
    m.guid = guid;
    m.position = {0x7F7F0001, {10.0F, 20.0F, 0.0F}, {}};
    m.position_sequence = 5;
    return protocol::GameMessage{m};
  };
  const auto motion = [](common::Guid guid, bool turn) {
    protocol::MovementEventData e;
    e.guid = guid;
    if (turn) {
      e.movement = protocol::TurnToHeading{protocol::TurnToParameters{0, 1.0F, 90.0F}};
    } else {
      e.movement = protocol::MovementInvalid{};
    }
    return protocol::GameMessage{msg::UpdateMotion{e}};
  };
  const struct {
    const char* what;
    protocol::GameMessage message;
    MessageOutcome outcome;
  } cases[] = {
      {"a pack of a stored object", pack(stored), MessageOutcome::Applied},
      {"a pack of an object the world does not hold", pack(unknown), MessageOutcome::Ignored},
      {"a turn of a stored object", motion(stored, true), MessageOutcome::Applied},
      {"a motion that is no turn", motion(stored, false), MessageOutcome::Ignored},
  };
  for (const auto& c : cases) {
    World w = World::from_bootstrap(naming_bootstrap());
    WorldEvents list;
    list.reserve(16);
    auto description = protocol::ObjectDescriptionData::with_guid(stored);
    description.position = common::WorldPosition{0x7F7F0001, {1.0F, 2.0F, 0.0F}, {}};
    ASSERT_EQ(w.handle(msg::ObjectCreate{description}, list), MessageOutcome::Applied);
    list.push_back(unnamed(2));  // behind the world's back
    const std::size_t host = list.size() - 1;

    ASSERT_EQ(w.handle(c.message, list), c.outcome) << c.what;
    EXPECT_EQ(is_named(list[host]), c.outcome == MessageOutcome::Applied) << c.what;
    // Once applied, the list is as the world left it: an event rewritten in place is not walked by
    // the next message (and one that nothing applies walks nothing anyway).
    list[host] = unnamed(3);
    ASSERT_EQ(w.handle(c.message, list), c.outcome) << c.what;
    EXPECT_FALSE(is_named(list[host])) << c.what;
  }
}

}  // namespace
}  // namespace sorrelwick::replay
