// SPDX-License-Identifier: MIT
// How a host builds each kind of message it hands to `World::handle`. A decoded server message
// is a `protocol::GameMessage`, which converts from any of its kinds, the structs of
// `protocol::game_messages`; a game event is one of the structs of `protocol::game_events`,
// inside a `GameEventMessage` with the header naming its recipient, inside the message kind
// `GameEvent`. Every field a struct has is the field of the same name in the replay notation
// (docs/replay-fields.md lists them all with their types).
//
// This program builds one message of every kind, hands them all to a world in order and records
// them as a replay stream; it fails if a kind is missing or does not read back from its line.
// Built and run by CTest as `example:build_messages`; docs/host-guide.md shows parts of it.

#include <sorrelwick/sorrelwick.hpp>
#include <sorrelwick/replay/format.hpp>

#include <fmt/format.h>

#include <set>
#include <string>
#include <vector>

namespace sw = sorrelwick;
namespace msg = sw::protocol::game_messages;
namespace ge = sw::protocol::game_events;
using sw::common::Guid;
using sw::common::Vector3;
using sw::common::WorldPosition;

namespace {

const Guid kPlayer{0x50000001};
const Guid kSelf{};  // `object` 0 in the private property kinds: the player
const Guid kWolf{0x80000A01};
const Guid kChest{0x80000B01};
const Guid kSword{0x80000B02};

WorldPosition at(float x, float y) { return {0xA9B40019, {x, y, 94.0F}, sw::common::Quaternion::identity()}; }

// A game event for the player: the header names the character it concerns.
sw::protocol::GameMessage event(sw::protocol::GameEventMessage::Kind kind, Guid recipient = kPlayer) {
  return msg::GameEvent{sw::protocol::GameEventMessage{{recipient}, std::move(kind)}};
}

std::vector<sw::protocol::GameMessage> messages() {
  std::vector<sw::protocol::GameMessage> out;

  // ---- The player's statistics ----
  // The private kinds concern the player and name no object.
  out.push_back(msg::PrivateUpdateAttribute{
      .object = std::nullopt, .attribute = 1, .ranks = 10, .start = 100, .xp_spent = 5000});
  out.push_back(msg::PublicUpdateAttribute{.object = kPlayer, .attribute = 2, .start = 60});
  out.push_back(msg::PrivateUpdateSkill{
      .object = std::nullopt, .skill = 24, .data = {.ranks = 5, .training = 2, .xp_spent = 900}});
  out.push_back(msg::PublicUpdateSkill{.object = kPlayer, .skill = 6, .data = {.training = 3, .start = 10}});
  out.push_back(
      msg::PrivateUpdateVital{.object = std::nullopt, .vital = 2, .ranks = 3, .xp_spent = 300, .current = 80});
  out.push_back(msg::PublicUpdateVital{.object = kPlayer, .vital = 4, .current = 50});
  out.push_back(msg::PrivateUpdateVitalCurrent{.vital = 2, .current = 74});

  // ---- Objects: a description, positions, motion ----
  auto wolf = sw::protocol::ObjectDescriptionData::with_guid(kWolf);
  wolf.item_type = 0x10;  // a creature
  wolf.position = at(90.0F, 85.0F);
  wolf.public_description.name = "Grey Wolf";
  out.push_back(msg::ObjectCreate{wolf});

  msg::UpdatePosition moved;
  moved.guid = kWolf;
  moved.position = at(91.5F, 85.25F);
  moved.velocity = Vector3{0.5F, 0.0F, 0.0F};
  moved.flags = msg::kPositionFlagGrounded;
  moved.position_sequence = 2;
  out.push_back(moved);
  out.push_back(msg::PrivateUpdatePosition{.key = msg::kPositionKeyLocation, .position = at(80.0F, 80.0F)});
  out.push_back(
      msg::PublicUpdatePosition{.object = kWolf, .key = msg::kPositionKeyLocation, .position = at(92.0F, 85.0F)});
  out.push_back(msg::VectorUpdate{.guid = kWolf, .velocity = {1.0F, 0.5F, 0.0F}, .omega = {}, .vector_sequence = 1});

  sw::protocol::MovementInvalid walk;  // interpreted motion: walking forward
  walk.state.flags = sw::protocol::interpreted_motion_flags::CURRENT_STYLE |
                     sw::protocol::interpreted_motion_flags::FORWARD_COMMAND;
  walk.state.current_style = 61;
  walk.state.forward_command = 7;
  out.push_back(msg::UpdateMotion{{.movement = walk, .guid = kWolf, .movement_sequence = 2, .style = 61}});
  out.push_back(msg::AutonomousPosition{.position = at(81.0F, 80.0F), .guid = kPlayer});

  // ---- Properties: the private kinds carry object 0 (the player); keys are raw property ids ----
  out.push_back(msg::PrivateUpdatePropertyInt{.object = kSelf, .key = 25, .value = 12});
  out.push_back(msg::PublicUpdatePropertyInt{.object = kWolf, .key = 12, .value = 20});
  out.push_back(msg::PrivateUpdatePropertyInt64{.object = kSelf, .key = 1, .value = 1500000});
  out.push_back(msg::PublicUpdatePropertyInt64{.object = kWolf, .key = 4, .value = -1});
  out.push_back(msg::PrivateUpdatePropertyBool{.object = kSelf, .key = 19, .value = true});
  out.push_back(msg::PublicUpdatePropertyBool{.object = kWolf, .key = 1, .value = false});
  out.push_back(msg::PrivateUpdatePropertyFloat{.object = kSelf, .key = 5, .value = 0.75});
  out.push_back(msg::PublicUpdatePropertyFloat{.object = kWolf, .key = 39, .value = 1.25});
  out.push_back(msg::PrivateUpdatePropertyString{{.object = kSelf, .key = 5, .value = "Adventurer"}});
  out.push_back(msg::PublicUpdatePropertyString{{.object = kWolf, .key = 16, .value = "A grey wolf"}});
  out.push_back(msg::PrivateUpdatePropertyDataId{.object = kSelf, .key = 2, .value = 153092608});
  out.push_back(msg::PublicUpdatePropertyDataId{.object = kWolf, .key = 8, .value = 100667494});
  out.push_back(msg::PrivateUpdatePropertyInstanceId{.object = kSelf, .key = 11, .value = kChest});
  out.push_back(msg::PublicUpdatePropertyInstanceId{.object = kSword, .key = 2, .value = kChest});

  // ---- Presence and state ----
  out.push_back(msg::ParentEvent{.parent = kPlayer, .child = kSword, .sequence = 1});
  out.push_back(msg::PickupEvent{.guid = kSword, .instance_sequence = 1, .position_sequence = 2});
  out.push_back(msg::InventoryRemoveObject{kSword});
  out.push_back(msg::SetStackSize{.guid = kSword, .stack_size = 25, .value = 250});
  out.push_back(msg::SetState{.guid = kChest, .physics_state = sw::common::PhysicsState{4}, .state_sequence = 2});
  out.push_back(msg::IgnoredMessage{.opcode = 0xF7BB});

  // ---- Game events ----
  sw::protocol::PlayerDescriptionEventData me;
  me.guid = kPlayer;
  me.name = "Ann";
  me.attributes.insert_or_assign(
      1, sw::protocol::PlayerDescriptionAttribute{.ranks = 10, .start = 100, .xp_spent = 5000, .current = {}});
  me.skills.insert_or_assign(24, sw::protocol::SkillData{.ranks = 5, .training = 2, .xp_spent = 900});
  me.inventory = {kSword};
  out.push_back(event(ge::PlayerDescription{me}));
  out.push_back(event(ge::ViewContents{.container = kChest, .items = {{.guid = kSword}}}));
  out.push_back(event(ge::InventoryPutObjInContainer{.item = kSword, .container = kPlayer}));
  out.push_back(event(ge::InventoryPutObjectIn3D{kSword}));
  out.push_back(event(ge::WieldObject{.item = kSword, .location = 0x100000}));

  const sw::protocol::Enchantment strength{.spell_id = 2, .layer = 1, .spell_category = 1, .power_level = 50,
                                           .duration = 1800.0, .caster = kPlayer, .degrade_limit = -666.0F,
                                           .stat_mod_type = 0x9001, .stat_mod_key = 1, .stat_mod_value = 10.0F,
                                           .set_id = {}};
  out.push_back(event(ge::MagicUpdateEnchantment{strength}));
  out.push_back(event(ge::MagicUpdateMultipleEnchantments{{.enchantments = {strength}}}));
  out.push_back(event(ge::MagicRemoveEnchantment{{.spell_id = 2, .layer = 1}}));
  out.push_back(event(ge::MagicDispelEnchantment{{.spell_id = 3, .layer = 1}}));
  out.push_back(event(ge::MagicRemoveMultipleEnchantments{{.enchantments = {{.spell_id = 2, .layer = 1}}}}));
  out.push_back(event(ge::MagicDispelMultipleEnchantments{{.enchantments = {{.spell_id = 3, .layer = 1}}}}));
  out.push_back(event(ge::MagicPurgeEnchantments{}));
  out.push_back(event(ge::MagicPurgeBadEnchantments{}));
  out.push_back(event(ge::MagicAddSpell{.spell_id = 1}));
  out.push_back(event(ge::MagicRemoveSpell{.spell_id = 1}));
  out.push_back(event(ge::ErrorNotice{.code = 1182}));
  out.push_back(event(ge::ServerMessage{{.text = "Welcome to the world.", .message_type = 0}}));
  out.push_back(event(ge::StatusNotice{.code = 42}));

  sw::protocol::IdentifyObjectResponseEventData identified;
  identified.guid = kWolf;
  identified.success = true;
  identified.creature_profile = sw::protocol::CreatureProfile{};
  out.push_back(event(ge::IdentifyObjectResponse{identified}));
  out.push_back(event(ge::CloseGroundContainer{kChest}));
  out.push_back(event(ge::UpdateHealth{.guid = kWolf, .health_fraction = 0.5F}));

  const sw::protocol::FellowshipMemberRecord ann{.name = "Ann", .guid = kPlayer, .flag = 1};
  const sw::protocol::FellowshipMemberRecord bo{.name = "Bo", .guid = Guid{0x50000002}, .flag = 1};
  sw::protocol::FellowshipFullUpdateEventData fellowship;
  fellowship.name = "Wanderers";
  fellowship.members = {ann, bo};
  fellowship.leader = kPlayer;
  out.push_back(event(ge::FellowshipFullUpdate{fellowship}));
  out.push_back(event(ge::FellowshipUpdateFellow{{.member = {.name = "Cy", .guid = Guid{0x50000003}, .flag = 1}}}));
  out.push_back(event(ge::FellowshipQuit{Guid{0x50000002}}));
  out.push_back(event(ge::FellowshipDismiss{Guid{0x50000003}}));
  out.push_back(event(ge::FellowshipNoticeOne{}));
  out.push_back(event(ge::FellowshipNoticeTwo{}));
  out.push_back(event(ge::FellowshipDisband{}));

  out.push_back(event(ge::RegisterTrade{.initiator = Guid{0x50000002}, .partner = kPlayer}));
  out.push_back(event(ge::AddToTrade{.item = kSword, .side = 1}));
  out.push_back(event(ge::AcceptTrade{Guid{0x50000002}}));
  out.push_back(event(ge::ClearTradeAcceptance{}));
  out.push_back(event(ge::DeclineTrade{Guid{0x50000002}}));
  out.push_back(event(ge::TradeFailure{.item = kSword, .reason = 3}));
  out.push_back(event(ge::ResetTrade{Guid{0x50000002}}));
  out.push_back(event(ge::CloseTrade{}));

  sw::protocol::VendorItemRecord bread;
  bread.guid = Guid{0x80000D02};
  bread.description.name = "Bread";
  bread.supply = 8388607;
  out.push_back(event(ge::ApproachVendor{{.vendor = Guid{0x80000D01}, .text = "Fine wares!", .items = {bread}}}));
  const sw::protocol::BookPageRecord page{.first_text = "Ann", .second_text = "", .page_text = "Day one."};
  sw::protocol::BookDataResponseEventData book;
  book.guid = Guid{0x80000E01};
  book.pages = {page};
  book.first_text = "A Diary";  // the inscription
  out.push_back(event(ge::BookDataResponse{book}));
  out.push_back(event(ge::BookPageDataResponse{{.guid = Guid{0x80000E01}, .page_index = 1, .page = page}}));
  out.push_back(event(ge::IgnoredGameEvent{.event_type = 147}));

  out.push_back(msg::ObjectDelete{kWolf});
  out.push_back(msg::PlayerTeleport{.teleport_sequence = 1});
  return out;
}

// The kind a message's line names (a game event by its own kind; the two catch-all kinds, both
// "Ignored" in the model, as IgnoredMessage and IgnoredGameEvent).
std::string kind_of(const std::string& line) {
  const auto start = line.find("\"kind\":\"") + 8;
  return line.substr(start, line.find('"', start) - start);
}

}  // namespace

int main() {
  auto world = sw::World::synthetic();
  world.set_clock(100.0);
  world.seed_player(kPlayer, "Ann", at(80.0F, 80.0F));
  sw::world::events::WorldEvents events;

  std::set<std::string> kinds;
  int applied = 0;
  int not_applied = 0;
  for (const auto& m : messages()) {
    (world.handle(m, events) == sw::MessageOutcome::Applied ? applied : not_applied) += 1;
    // Every message reads back from its line as itself.
    const std::string line = sw::replay::message_to_json(m);
    kinds.insert(kind_of(line));
    const auto back = sw::replay::message_from_json(line);
    if (!back || *back != m) {
      fmt::print(stderr, "build_messages: {} does not read back from its line\n", line);
      return 1;
    }
  }
  // One of every kind: the message kinds but the game-event wrapper, and every game event.
  const std::size_t all = std::variant_size_v<sw::protocol::GameMessage::Kind> - 1 +
                          std::variant_size_v<sw::protocol::GameEventMessage::Kind>;
  if (kinds.size() != all) {
    fmt::print(stderr, "build_messages: {} kinds built, of {}\n", kinds.size(), all);
    return 1;
  }
  fmt::print("{} kinds of message built, each read back from its line\n", kinds.size());
  fmt::print("handled: {} applied, {} ignored or dropped, {} events\n", applied, not_applied, events.size());
  return 0;
}
