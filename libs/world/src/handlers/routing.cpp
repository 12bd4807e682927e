// SPDX-License-Identifier: MIT
#include "sorrelwick/world/handlers/routing.hpp"

#include <utility>
#include <variant>

#include "handlers/fellowship.hpp"
#include "handlers/inventory.hpp"
#include "handlers/movement.hpp"
#include "handlers/player.hpp"
#include "handlers/presence.hpp"
#include "handlers/properties.hpp"
#include "handlers/system.hpp"

namespace sorrelwick::world::handlers {

namespace msg = protocol::game_messages;
namespace ge = protocol::game_events;
using common::Guid;
using protocol::UpdateScope;

namespace {

// One function per game-event kind. A game event is applied in this order: the system notices
// first, then the player's events (description, the player's side of the inventory moves,
// enchantments, spellbook, health), then fellowship, trade and last the inventory events. The
// kinds are disjoint, so the order shows where a kind is handled rather than a chain of offers;
// the three moves run the player's step and then the inventory's, in that order. An enchantment
// change for someone other than the player, and an event about an object the world does not hold,
// are declined (false).
struct GameEventRouter {
  state::WorldState& world;
  events::WorldEvents& events;
  Guid recipient;

  // System notices.
  bool operator()(const ge::ErrorNotice& e) const { return system::on_error_notice(world, e, events), true; }
  bool operator()(const ge::ServerMessage& e) const { return system::on_server_message(e, events), true; }
  bool operator()(const ge::StatusNotice& e) const { return system::on_status_notice(e, events), true; }
  // The player.
  bool operator()(const ge::PlayerDescription& e) const {
    return player::on_player_description(world, e, events), true;
  }
  bool operator()(const ge::MagicUpdateEnchantment& e) const {
    return player::on_update_enchantment(world, recipient, e, events);
  }
  bool operator()(const ge::MagicUpdateMultipleEnchantments& e) const {
    return player::on_update_enchantments(world, recipient, e, events);
  }
  bool operator()(const ge::MagicRemoveEnchantment& e) const {
    return player::on_remove_enchantment(world, recipient, e.enchantment, events);
  }
  bool operator()(const ge::MagicDispelEnchantment& e) const {
    return player::on_remove_enchantment(world, recipient, e.enchantment, events);
  }
  bool operator()(const ge::MagicRemoveMultipleEnchantments& e) const {
    return player::on_remove_enchantments(world, recipient, e.data.enchantments, events);
  }
  bool operator()(const ge::MagicDispelMultipleEnchantments& e) const {
    return player::on_remove_enchantments(world, recipient, e.data.enchantments, events);
  }
  bool operator()(const ge::MagicPurgeEnchantments&) const {
    return player::on_purge_enchantments(world, recipient, /*harmful_only=*/false, events);
  }
  bool operator()(const ge::MagicPurgeBadEnchantments&) const {
    return player::on_purge_enchantments(world, recipient, /*harmful_only=*/true, events);
  }
  bool operator()(const ge::MagicAddSpell& e) const { return player::on_add_spell(world, e, events), true; }
  bool operator()(const ge::MagicRemoveSpell& e) const { return player::on_remove_spell(world, e, events), true; }
  bool operator()(const ge::UpdateHealth& e) const { return player::on_update_health(world, e, events); }
  // The fellowship.
  bool operator()(const ge::FellowshipFullUpdate& e) const {
    return fellowship::on_full_update(world, e.data, events), true;
  }
  bool operator()(const ge::FellowshipDisband&) const { return fellowship::on_disband(world, events), true; }
  bool operator()(const ge::FellowshipUpdateFellow& e) const {
    return fellowship::on_update_fellow(world, e.data.member, events), true;
  }
  bool operator()(const ge::FellowshipQuit& e) const {
    return fellowship::apply_member_departure(world, e.member, /*dismissed=*/false, events), true;
  }
  bool operator()(const ge::FellowshipDismiss& e) const {
    return fellowship::apply_member_departure(world, e.member, /*dismissed=*/true, events), true;
  }
  // Notices sent along with membership changes, which arrive as their own events.
  bool operator()(const ge::FellowshipNoticeOne&) const { return true; }
  bool operator()(const ge::FellowshipNoticeTwo&) const { return true; }
  // Secure trade and the vendor view: the world's trade operations.
  bool operator()(const ge::RegisterTrade& e) const {
    return world.register_trade(e.initiator, e.partner, events), true;
  }
  bool operator()(const ge::CloseTrade&) const { return world.close_trade(events), true; }
  bool operator()(const ge::AddToTrade& e) const { return world.add_trade_item(e.side, e.item, events), true; }
  bool operator()(const ge::AcceptTrade& e) const { return world.accept_trade(e.guid, events), true; }
  // Whoever declined or whatever failed, both sides must accept again.
  bool operator()(const ge::DeclineTrade&) const { return world.clear_trade_acceptance(events), true; }
  bool operator()(const ge::TradeFailure&) const { return world.clear_trade_acceptance(events), true; }
  bool operator()(const ge::ClearTradeAcceptance&) const { return world.clear_trade_acceptance(events), true; }
  bool operator()(const ge::ResetTrade&) const { return world.reset_trade(events), true; }
  bool operator()(const ge::ApproachVendor& e) const { return world.set_vendor_state(e.data, events), true; }
  // Inventory.
  bool operator()(const ge::ViewContents& e) const { return inventory::on_view_contents(world, e, events); }
  bool operator()(const ge::InventoryPutObjInContainer& e) const {
    return inventory::on_put_in_container(world, e, events);
  }
  bool operator()(const ge::InventoryPutObjectIn3D& e) const { return inventory::on_put_in_3d(world, e, events); }
  bool operator()(const ge::WieldObject& e) const { return inventory::on_wield(world, recipient, e, events); }
  bool operator()(const ge::IdentifyObjectResponse& e) const {
    return inventory::on_identify_response(world, e, events);
  }
  bool operator()(const ge::CloseGroundContainer& e) const {
    return inventory::on_close_ground_container(world, e, events);
  }
  bool operator()(const ge::BookDataResponse& e) const { return inventory::on_book_data(world, e, events); }
  bool operator()(const ge::BookPageDataResponse& e) const { return inventory::on_book_page(world, e, events); }
  bool operator()(const ge::IgnoredGameEvent&) const { return false; }
};

bool apply_game_event(state::WorldState& world, const protocol::GameEventMessage& message,
                      events::WorldEvents& events) {
  return std::visit(GameEventRouter{world, events, message.header.recipient}, message.event);
}

}  // namespace

namespace {

// One function per message kind. A message is applied in this order: the player-specific steps
// first (the statistics, the player's own create, the sequence gates of the player's position,
// vector and motion, teleports, physics state), then the movement and property handlers, then
// object presence (creates, deletes, parenting, pickups), and last the game events. Every kind
// is handled in exactly one of these places, so the order is that of this list. A kind with a
// step in two of them makes one function that runs them in order: `ObjectCreate` (the player's
// pre-step, then the create), `UpdateMotion` (the player's gate, then the motion of any object)
// and `InventoryRemoveObject` (the player's inventory, then the deletion).
struct MessageRouter {
  state::WorldState& world;
  events::WorldEvents& events;

  // The player.
  template <UpdateScope S>
  MessageOutcome operator()(const msg::UpdateAttributeOf<S>& m) const {
    return player::on_update_attribute(world, m, events), MessageOutcome::Applied;
  }
  template <UpdateScope S>
  MessageOutcome operator()(const msg::UpdateSkillOf<S>& m) const {
    return player::on_update_skill(world, m, events), MessageOutcome::Applied;
  }
  template <UpdateScope S>
  MessageOutcome operator()(const msg::UpdateVitalOf<S>& m) const {
    return player::on_update_vital(world, m, events), MessageOutcome::Applied;
  }
  MessageOutcome operator()(const msg::PrivateUpdateVitalCurrent& m) const {
    return player::on_update_vital_current(world, m, events), MessageOutcome::Applied;
  }
  // Movement.
  MessageOutcome operator()(const msg::UpdatePosition& m) const {
    return movement::on_update_position(world, m, events);
  }
  MessageOutcome operator()(const msg::PrivateUpdatePosition& m) const {
    return applied_if(movement::on_private_update_position(world, m, events));
  }
  MessageOutcome operator()(const msg::PublicUpdatePosition& m) const {
    return applied_if(world.apply_public_position_update(m.object, m.key, m.position, events));
  }
  MessageOutcome operator()(const msg::VectorUpdate& m) const {
    return applied_if(movement::on_vector_update(world, m, events));
  }
  MessageOutcome operator()(const msg::UpdateMotion& m) const { return movement::on_update_motion(world, m, events); }
  MessageOutcome operator()(const msg::AutonomousPosition& m) const {
    return applied_if(movement::on_autonomous_position(world, m, events));
  }
  MessageOutcome operator()(const msg::PlayerTeleport& m) const {
    return movement::on_player_teleport(world, m, events), MessageOutcome::Applied;
  }
  MessageOutcome operator()(const msg::SetState& m) const {
    return applied_if(world.apply_set_state_update(m, events));
  }
  // Properties.
  template <UpdateScope S>
  MessageOutcome operator()(const msg::UpdatePropertyIntOf<S>& m) const {
    return properties::on_update_int(world, m, events), MessageOutcome::Applied;
  }
  template <UpdateScope S>
  MessageOutcome operator()(const msg::UpdatePropertyInt64Of<S>& m) const {
    return properties::on_update_int64(world, m, events), MessageOutcome::Applied;
  }
  template <UpdateScope S>
  MessageOutcome operator()(const msg::UpdatePropertyBoolOf<S>& m) const {
    return properties::on_update_bool(world, m, events), MessageOutcome::Applied;
  }
  template <UpdateScope S>
  MessageOutcome operator()(const msg::UpdatePropertyFloatOf<S>& m) const {
    return properties::on_update_float(world, m, events), MessageOutcome::Applied;
  }
  template <UpdateScope S>
  MessageOutcome operator()(const msg::UpdatePropertyStringOf<S>& m) const {
    return properties::on_update_string(world, m, events), MessageOutcome::Applied;
  }
  template <UpdateScope S>
  MessageOutcome operator()(const msg::UpdatePropertyDataIdOf<S>& m) const {
    return properties::on_update_data_id(world, m, events), MessageOutcome::Applied;
  }
  template <UpdateScope S>
  MessageOutcome operator()(const msg::UpdatePropertyInstanceIdOf<S>& m) const {
    return properties::on_update_instance_id(world, m, events), MessageOutcome::Applied;
  }
  MessageOutcome operator()(const msg::SetStackSize& m) const {
    return applied_if(properties::on_set_stack_size(world, m, events));
  }
  // Object presence.
  MessageOutcome operator()(const msg::ObjectCreate& m) const {
    return presence::on_object_create(world, m, events), MessageOutcome::Applied;
  }
  MessageOutcome operator()(const msg::ObjectDelete& m) const {
    return presence::on_object_delete(world, m), MessageOutcome::Applied;
  }
  MessageOutcome operator()(const msg::InventoryRemoveObject& m) const {
    return presence::on_inventory_remove_object(world, m), MessageOutcome::Applied;
  }
  MessageOutcome operator()(const msg::ParentEvent& m) const {
    return applied_if(presence::on_parent_event(world, m, events));
  }
  MessageOutcome operator()(const msg::PickupEvent& m) const {
    return applied_if(presence::on_pickup_event(world, m, events));
  }
  // Game events.
  MessageOutcome operator()(const msg::GameEvent& m) const {
    return applied_if(apply_game_event(world, m.event, events));
  }
  MessageOutcome operator()(const msg::IgnoredMessage&) const { return MessageOutcome::Ignored; }
};

}  // namespace

MessageOutcome route_message(state::WorldState& world, const protocol::GameMessage& message,
                             events::WorldEvents& events) {
  return std::visit(MessageRouter{world, events}, message.value());
}

namespace {

// Only a spell added to the spellbook appends a `SpellLearned` (`PlayerState::add_spell` is its one
// producer); every other message appends none. A new producer of the event must be named here.
bool may_learn_spell(const protocol::GameMessage& message) {
  const auto* event = message.get_if<msg::GameEvent>();
  return event != nullptr && event->event.get_if<ge::MagicAddSpell>() != nullptr;
}

// The mark's check and record, for this file's hot path; the public `spell_name_mark_is_current`
// and `keep_spell_name_mark` below forward to them (built position-independent, a call to a public
// function is not inlined).
bool list_is_named(const state::WorldState& world, const events::WorldEvents& events) {
  const state::SpellNameMark& mark = world.spell_name_mark();
  return mark.list == &events && mark.data == events.data() && mark.end == events.data() + events.size() &&
         mark.catalog == world.spell_catalog().get();
}

void mark_named(state::WorldState& world, const events::WorldEvents& events) {
  world.set_spell_name_mark(
      state::SpellNameMark{&events, events.data(), events.data() + events.size(), world.spell_catalog().get()});
}

// The general path of `handle_message`: any kind, any list (`current`: the list is empty or as
// the world left it).
[[gnu::noinline]] MessageOutcome route_and_name(state::WorldState& world, const protocol::GameMessage& message,
                                                events::WorldEvents& events, bool current) {
  const std::size_t before = events.size();
  const MessageOutcome outcome = route_message(world, message, events);
  if (outcome == MessageOutcome::Applied) {
    if (!current) {
      resolve_spell_names(world, events, 0);
    } else if (may_learn_spell(message)) {
      resolve_spell_names(world, events, before);
    }
    mark_named(world, events);
  } else if (current) {
    // A message that nothing applied learns no spell: what it appended needs no name.
    mark_named(world, events);
  }
  return outcome;
}

}  // namespace

bool spell_name_mark_is_current(const state::WorldState& world, const events::WorldEvents& events) {
  return list_is_named(world, events);
}

void keep_spell_name_mark(state::WorldState& world, const events::WorldEvents& events) { mark_named(world, events); }

// The filling reads only the catalogue and the list. Once it has walked a list, every
// `SpellLearned` in it is named or unknown to the catalogue, and a second walk would change
// nothing. So when the list is the one the last message left (same object, same buffer, same
// length: nobody added, dropped or moved anything since) and the catalogue is the same, only
// what this message appends needs a walk, and only a message that can learn a spell appends
// anything to name; the same holds for a list that was empty. Any other list is walked from its
// first element.
//
// The kinds that make most of a stream, position packs and motion, learn no spell: into a list
// that is named up to its end they go straight to their handler, and the list is named up to its
// new end whatever the outcome. Everything else takes the general path.
MessageOutcome handle_message(state::WorldState& world, const protocol::GameMessage& message,
                              events::WorldEvents& events) {
  // An empty list has nothing left to name, whatever the mark says (a host that drains its list).
  const bool current = events.empty() || list_is_named(world, events);
  if (current) {
    if (const auto* pack = message.get_if<msg::UpdatePosition>()) {
      const MessageOutcome outcome = movement::on_update_position(world, *pack, events);
      mark_named(world, events);
      return outcome;
    }
    if (const auto* motion = message.get_if<msg::UpdateMotion>()) {
      const MessageOutcome outcome = movement::on_update_motion(world, *motion, events);
      mark_named(world, events);
      return outcome;
    }
  }
  return route_and_name(world, message, events, current);
}


void resolve_spell_names(const state::WorldState& world, events::WorldEvents& events, std::size_t from) {
  for (std::size_t i = from; i < events.size(); ++i) {
    auto* learned = std::get_if<events::SpellLearned>(&events[i]);
    if (learned == nullptr || learned->spell_name != nullptr) {
      continue;
    }
    if (auto name = world.resolve_spell_name(learned->spell_id)) {
      learned->spell_name = events::share(std::move(*name));
    }
  }
}

}  // namespace sorrelwick::world::handlers
