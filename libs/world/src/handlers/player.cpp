// SPDX-License-Identifier: MIT
#include "handlers/player.hpp"

#include "sorrelwick/world/player/player_state.hpp"
#include "state/engine_access.hpp"

namespace sorrelwick::world::handlers::player {

using protocol::UpdateScope;
using world::player::EnchantmentPurge;

namespace {

// An enchantment change that concerned the player changes what the player's statistics read.
bool report_if_player(state::WorldState& world, bool was_player, events::WorldEvents& events) {
  // Nothing is reported and the event goes back unconsumed when the change was addressed to some
  // other creature.
  if (!was_player) {
    return false;
  }
  world.emit_player_derived_stats(events);
  return true;
}

}  // namespace

// ---- Statistics -------------------------------------------------------------------------------

template <UpdateScope S>
void on_update_attribute(state::WorldState& world, const msg::UpdateAttributeOf<S>& m, events::WorldEvents& events) {
  // The public kind names an object, but only the player's statistics are kept.
  state::EngineAccess::player(world).update_attribute(m.attribute, m.ranks, m.start, m.xp_spent, world.xp_table()->attribute_xp_list, events);
  // Comes after the update, so the report is worked out from the new ranks and start value.
  world.emit_player_derived_stats(events);
}

// Needs both the skill table and the experience table to be present in the world, since both are
// dereferenced to make the call. The scope S only selects the message type; the two kinds are
// handled alike.
template <UpdateScope S>
void on_update_skill(state::WorldState& world, const msg::UpdateSkillOf<S>& m, events::WorldEvents& events) {
  state::EngineAccess::player(world).update_skill(m.skill, m.data.ranks, m.data.training, m.data.start, m.data.xp_spent, *world.skill_table(),
                            *world.xp_table(), events);
  world.emit_player_derived_stats(events);
}

// Unlike an attribute, a vital also carries its current value, so one message sets the ranks, the
// start and the current value together.
template <UpdateScope S>
void on_update_vital(state::WorldState& world, const msg::UpdateVitalOf<S>& m, events::WorldEvents& events) {
  state::EngineAccess::player(world).update_vital(m.vital, m.ranks, m.start, m.current, m.xp_spent, world.xp_table()->vital_xp_list, events);
  world.emit_player_derived_stats(events);
}

// The template bodies live in this source file, so callers elsewhere can link only against the
// kinds instantiated here. A further message kind or scope needs its own line in this list.
template void on_update_attribute(state::WorldState&, const msg::PrivateUpdateAttribute&, events::WorldEvents&);
template void on_update_attribute(state::WorldState&, const msg::PublicUpdateAttribute&, events::WorldEvents&);
template void on_update_skill(state::WorldState&, const msg::PrivateUpdateSkill&, events::WorldEvents&);
template void on_update_skill(state::WorldState&, const msg::PublicUpdateSkill&, events::WorldEvents&);
template void on_update_vital(state::WorldState&, const msg::PrivateUpdateVital&, events::WorldEvents&);
template void on_update_vital(state::WorldState&, const msg::PublicUpdateVital&, events::WorldEvents&);

void on_update_vital_current(state::WorldState& world, const msg::PrivateUpdateVitalCurrent& m,
                             events::WorldEvents& events) {
  state::EngineAccess::player(world).update_vital_current(m.vital, m.current, events);
}

// ---- Game events ------------------------------------------------------------------------------

void apply_character_description(state::WorldState& world, const protocol::PlayerDescriptionEventData& data,
                                 events::WorldEvents& events) {
  // The tables go in as experience first, then skills, the reverse of the order update_skill takes
  // them in.
  state::EngineAccess::player(world).hydrate_from_player_description(data, *world.xp_table(), *world.skill_table());
  world.emit_player_derived_stats(events);
}

void on_player_description(state::WorldState& world, const ev::PlayerDescription& e, events::WorldEvents& events) {
  // The character's half goes first, so its derived statistics are already in the event list when
  // the world's half adds its own reports.
  apply_character_description(world, e.data, events);
  world.apply_player_description_world_state(e.data, events);
}

bool on_update_enchantment(state::WorldState& world, common::Guid target, const ev::MagicUpdateEnchantment& e,
                           events::WorldEvents& events) {
  // The change runs while the arguments are evaluated, before report_if_player starts, so the
  // events of the enchantment itself precede the derived statistics. The other enchantment
  // handlers below rely on the same order.
  return report_if_player(world, state::EngineAccess::player(world).upsert_enchantment(target, e.enchantment, events), events);
}

bool on_update_enchantments(state::WorldState& world, common::Guid target,
                            const ev::MagicUpdateMultipleEnchantments& e, events::WorldEvents& events) {
  // The whole batch is taken in one call and followed by a single statistics report, not one for
  // each enchantment.
  return report_if_player(world, state::EngineAccess::player(world).upsert_multiple_enchantments(target, e.data.enchantments, events),
                          events);
}

bool on_remove_enchantment(state::WorldState& world, common::Guid target, const protocol::EnchantmentLayer& key,
                           events::WorldEvents& events) {
  return report_if_player(world, state::EngineAccess::player(world).remove_enchantment(target, key.spell_id, key.layer, events), events);
}

// The keys are only viewed through the span, so the caller's storage has to stay alive until this
// returns.
bool on_remove_enchantments(state::WorldState& world, common::Guid target,
                            std::span<const protocol::EnchantmentLayer> keys, events::WorldEvents& events) {
  return report_if_player(world, state::EngineAccess::player(world).remove_multiple_enchantments(target, keys, events), events);
}

bool on_purge_enchantments(state::WorldState& world, common::Guid target, bool harmful_only,
                           events::WorldEvents& events) {
  // The flag becomes a named choice here, so the player state never sees a bare bool.
  const EnchantmentPurge which = harmful_only ? EnchantmentPurge::Harmful : EnchantmentPurge::All;
  return report_if_player(world, state::EngineAccess::player(world).purge_enchantments(target, which, events), events);
}

void on_add_spell(state::WorldState& world, const ev::MagicAddSpell& e, events::WorldEvents& events) {
  // A spellbook change is not followed by a derived statistics report, unlike the enchantment
  // changes above.
  state::EngineAccess::player(world).add_spell(e.spell_id, events);
}

void on_remove_spell(state::WorldState& world, const ev::MagicRemoveSpell& e, events::WorldEvents& events) {
  state::EngineAccess::player(world).remove_spell(e.spell_id, events);
}

bool on_update_health(state::WorldState& world, const ev::UpdateHealth& e, events::WorldEvents& events) {
  // Not limited to the player: the guid goes straight to the world, whose answer decides whether
  // the event was consumed. A dead creature's motion uses the same call with a fraction of 0.
  return world.update_health_fraction(e.guid, e.health_fraction, events);
}

}  // namespace sorrelwick::world::handlers::player
