// SPDX-License-Identifier: MIT
// Scenarios of the game events about the player character, driven through the message entry
// point: the two purges of the enchantment list with the statistics they change, and the player
// description, which the player handler applies to the character and leaves to the world's part.

#include <cstdint>
#include <string>
#include <vector>

#include "message_support.hpp"
#include "sorrelwick/protocol/enchantment.hpp"
#include "sorrelwick/protocol/game_event.hpp"
#include "handlers/player.hpp"
#include "sorrelwick/world/magic/enchantment.hpp"
#include "world_support.hpp"

namespace sorrelwick::scenarios {

namespace {

using namespace world_support;  // NOLINT(google-build-using-namespace): scenario-local helpers
using message_support::drive;
using message_support::game_event;
namespace events = world::events;
namespace ge = protocol::game_events;
namespace stat_mod = world::magic::stat_mod;

protocol::Enchantment enchantment(std::uint16_t spell_id, std::uint32_t type, float value) {
  protocol::Enchantment e;
  e.spell_id = spell_id;
  e.layer = 1;
  e.spell_category = spell_id;  // each in a category of its own, so all of them count
  e.power_level = 1;
  e.duration = 60.0;
  e.stat_mod_type = type;
  e.stat_mod_value = value;
  return e;
}

std::vector<std::uint16_t> spell_ids(const WorldState& w) {
  std::vector<std::uint16_t> ids;
  for (const auto& e : w.player().enchantments) {
    ids.push_back(e.spell_id);
  }
  return ids;
}

void purges_keep_vitae_and_report_the_statistics() {
  WorldState w = world_with_player();
  const std::uint32_t armor = stat_mod::kAdditive | stat_mod::kBodyArmor;
  const std::vector<protocol::Enchantment> list{
      enchantment(100, armor | stat_mod::kBeneficial, 10.0F),  // a protection spell
      enchantment(200, armor, -20.0F),                           // a curse
      enchantment(300, stat_mod::kVitae | stat_mod::kMultiplicative, 0.95F),
  };
  auto ev = drive(w, game_event(ge::MagicUpdateMultipleEnchantments{{list}}, kPlayer));
  expect_kinds(ev, {"PlayerEnchantmentsUpdated", "DerivedStatsUpdated"}, "three enchantments");
  Check::equal(event_at<events::DerivedStatsUpdated>(ev, 1, "three enchantments").stats->armor, -10,
               "10 - 20 armour");

  // A purge addressed to someone else is declined by every handler and changes nothing.
  ev = drive(w, game_event(ge::MagicPurgeBadEnchantments{}, kCreature));
  expect_kinds(ev, {}, "another creature's purge");
  Check::equal(w.player().enchantments.size(), std::size_t{3}, "the player keeps all three");

  struct Step {
    const char* name;
    protocol::GameEventMessage::Kind purge;
    std::vector<std::uint16_t> kept;
    std::int32_t armor;
  };
  const Step steps[] = {
      {"harmful purge", ge::MagicPurgeBadEnchantments{}, {100, 300}, 10},
      {"full purge", ge::MagicPurgeEnchantments{}, {300}, 0},
  };
  for (const Step& s : steps) {
    ev = drive(w, game_event(s.purge, kPlayer));
    expect_kinds(ev, {"PlayerEnchantmentsUpdated", "DerivedStatsUpdated"}, s.name);
    Check::that(spell_ids(w) == s.kept, fmt::format("{}: kept {}", s.name, fmt::join(spell_ids(w), ", ")));
    Check::equal(event_at<events::PlayerEnchantmentsUpdated>(ev, 0, s.name).enchantments->size(), s.kept.size(),
                 fmt::format("{}: reported list", s.name));
    const auto& stats = *event_at<events::DerivedStatsUpdated>(ev, 1, s.name).stats;
    Check::equal(stats.armor, s.armor, fmt::format("{}: armour", s.name));
    Check::equal(stats.vitae, 0.95F, fmt::format("{}: vitae survives every purge", s.name));
  }
}

void description_is_left_to_the_world_part() {
  WorldState w = WorldState::synthetic();
  const auto message = message_support::player_description(kPlayer, "Tester", home());
  const auto& event = message.get_if<protocol::game_messages::GameEvent>()->event;

  // The character's part alone: the player state, not the player's object.
  WorldEvents ev;
  world::handlers::player::apply_character_description(
      w, event.get_if<protocol::game_events::PlayerDescription>()->data, ev);
  expect_kinds(ev, {"DerivedStatsUpdated"}, "player handler");
  Check::equal(w.player().guid, kPlayer, "the character knows its guid");
  Check::that(w.player_entity() == nullptr && w.entities().empty(), "no object for the player yet");

  // Routing adds the world's part: the player's object, placed, and the reports about it.
  ev = drive(w, message);
  Check::that(w.player_entity() != nullptr && w.player_entity()->position == home(), "the player's object placed");
  Check::equal(w.player_name(), std::string("Tester"), "named");
  Check::equal(world::events::kind_name(ev.back()), std::string_view("LevelInfoUpdated"), "level reported last");
}

}  // namespace

void register_player_event_scenarios(std::vector<Scenario>& out) {
  out.push_back({"player_events/purges_keep_vitae_and_report_the_statistics",
                 purges_keep_vitae_and_report_the_statistics});
  out.push_back({"player_events/description_is_left_to_the_world_part", description_is_left_to_the_world_part});
}

}  // namespace sorrelwick::scenarios
