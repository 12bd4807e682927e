// SPDX-License-Identifier: MIT
// Arbitrary bytes become a stream of decoded server messages (every kind the world consumes,
// every game-event kind, any field values, guids drawn from a small pool so they collide) fed to
// one world through the host's calls (`World::handle`, the complete handler chain), with liveness
// ticks and physics steps (solver inputs resolved for every body, the engine's solve, every solved
// body applied) interleaved, on the host-set clock.
// The world's message handling never fails, and after each step the world must be consistent:
// - every stored object is keyed by its own guid;
// - no off-world object has a runtime body, no object has more than one, no object body outlives
//   its object, and the only player body is the current player's;
// - the player's inventory is closed under containment: whatever a visible object in it holds
//   is in it too;
// - the reports handed to hosts are sorted and free of duplicates;
// - a handler only appends to the event list it is given: what was in it stays, in its order.
// Any violation aborts, which libFuzzer reports with the input.
//
// Inputs written for an earlier version of this target decode to the same stream: new kinds
// came in behind choices that used to fall through to a default.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/world.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace {

using namespace sorrelwick;
using common::Guid;
namespace msg = protocol::game_messages;
namespace ev = protocol::game_events;

// Guid 0, the player and a handful of objects, so creates, moves, deletes and holders collide.
constexpr std::uint32_t kPool[] = {0, 0x50000001, 0x80000001, 0x80000002, 0x80000003, 0x80000004, 0x80000005};

// Turns the fuzz input into field values. The struct keeps a reference to the caller's provider,
// not a copy, so these draws and the main loop's own draws use up the same bytes. The order of the
// draws is in effect the input format: adding, removing or swapping one changes what a stored
// input decodes to. Once the bytes run out, integer draws give the lowest value of their range, so
// a half-built message is still completed.
struct Gen {
  FuzzedDataProvider& in;

  // Picks by index, so used-up input gives the first pool entry, guid 0. A single message can draw
  // the same guid twice, which makes an object its own container, parent or trade partner.
  Guid guid() { return Guid{in.PickValueInArray(kPool)}; }
  // Covers the full 16 bits, so successive sequence numbers can jump forwards, backwards or across
  // the wrap from 65535 to 0.
  std::uint16_t seq() { return in.ConsumeIntegral<std::uint16_t>(); }
  float real() {
    // Mostly ordinary values, sometimes the awkward ones.
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0:
        return std::numeric_limits<float>::quiet_NaN();
      case 1:
        return std::numeric_limits<float>::infinity();
      case 2:
        // Spans the whole finite float range. ConsumeFloatingPoint gives neither NaN nor infinity,
        // which is why those two have cases of their own.
        return in.ConsumeFloatingPoint<float>();
      default:
        return in.ConsumeFloatingPointInRange<float>(-300.0F, 300.0F);
    }
  }
  // Braced lists are evaluated left to right, so x, y and z take their bytes in a fixed order.
  // Function call arguments have no such guarantee, and a compiler could then decode the same
  // input differently.
  common::Vector3 vec() { return {real(), real(), real()}; }
  common::WorldPosition pos() {
    // Cell 0 is what check() treats as off-world, and 0x7F7F0001 is where the entry point may seed
    // the player. Free 32-bit draws would almost never hit either, or bring two objects into the
    // same cell.
    static constexpr std::uint32_t kCells[] = {0, 0x7F7F0001, 0x7F7F0100, 0x807F0001, 0x7F800022, 0x00000001, 0xFFFF0001};
    common::WorldPosition p;
    p.landblock_id = in.ConsumeBool() ? in.PickValueInArray(kCells) : in.ConsumeIntegral<std::uint32_t>();
    p.coords = vec();
    // Four independent draws with no normalising, so the rotation need not be a unit quaternion
    // and may hold NaN or infinity.
    p.rotation = {real(), real(), real(), real()};
    return p;
  }
  std::optional<Guid> maybe_guid() { return in.ConsumeBool() ? std::optional<Guid>(guid()) : std::nullopt; }

  // Each optional part has its own coin flip, and a part that is not drawn keeps the value
  // with_guid() gave it. The flag words are drawn apart from the parts, so a flag may announce a
  // field that is absent, or the reverse.
  protocol::ObjectDescriptionData description() {
    auto d = protocol::ObjectDescriptionData::with_guid(guid());
    d.description_flags = in.ConsumeIntegral<std::uint32_t>();
    d.physics_state = common::PhysicsState::from_bits_retain(in.ConsumeIntegral<std::uint32_t>());
    if (in.ConsumeBool()) d.position = pos();
    if (in.ConsumeBool()) d.velocity = vec();
    if (in.ConsumeBool()) d.physics_parent = guid();
    if (in.ConsumeBool()) d.public_description.name = in.ConsumeRandomLengthString(16);
    // The holder comes from the same pool as the object, so self-containment, loops of containers
    // and holders that were never created can all occur.
    if (in.ConsumeBool()) d.public_description.container = guid().value();
    if (in.ConsumeBool()) d.public_description.wielder = guid().value();
    if (in.ConsumeBool()) d.public_description.current_wielded_location = in.ConsumeIntegral<std::uint32_t>();
    if (in.ConsumeBool()) {
      // The drawn length is an upper limit: ConsumeBytes returns fewer bytes when fewer remain.
      // They are stored as they come, without the decoding that movement() does.
      const auto bytes = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 48));
      d.movement_buffer = bytes;
    }
    for (auto& s : d.sequences) s = seq();
    return d;
  }

  // Builds a movement from raw bytes through the protocol's own decoder, so the movement and style
  // are values that the decoder can produce. When decoding fails both keep their defaults, and the
  // event is still returned with its guid and sequences drawn.
  protocol::MovementEventData movement() {
    protocol::MovementEventData m;
    const auto bytes = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 48));
    if (const auto buffer = protocol::MovementBuffer::decode(bytes)) {
      m.movement = buffer->data;
      m.style = buffer->style;
    }
    m.guid = guid();
    m.instance_sequence = seq();
    m.movement_sequence = seq();
    m.server_control_sequence = seq();
    m.autonomous = in.ConsumeBool();
    return m;
  }

  protocol::GameEventMessage game_event() {
    protocol::GameEventMessage e;
    e.header.recipient = guid();
    // Choices 0 to 18 are built here and 19 goes on to more_game_events(). The draw is a byte
    // modulo the number of choices, so byte 39 gives 19. With one more choice the same byte would
    // give 18, so changing the range remaps stored inputs.
    switch (in.ConsumeIntegralInRange(0, 19)) {
      case 0: {
        ev::PlayerDescription p;
        p.data.guid = guid();
        p.data.name = in.ConsumeRandomLengthString(12);
        if (in.ConsumeBool()) p.data.position = pos();
        // The count is drawn once, in the loop's initializer, and then counted down. A draw in the
        // condition would use up input on each pass. The guids are not made unique, so the list
        // can name the same object twice.
        for (int i = in.ConsumeIntegralInRange(0, 4); i > 0; --i) p.data.inventory.push_back(guid());
        for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i) {
          p.data.equipment.push_back({guid(), in.ConsumeIntegral<std::int32_t>(), 0});
        }
        for (int i = in.ConsumeIntegralInRange(0, 6); i > 0; --i) {
          const auto key = in.ConsumeIntegralInRange<std::uint32_t>(0, 10);
          protocol::PlayerDescriptionAttribute entry;
          entry.ranks = in.ConsumeIntegral<std::uint32_t>();
          entry.start = in.ConsumeIntegral<std::uint32_t>();
          if (in.ConsumeBool()) entry.current = in.ConsumeIntegral<std::uint32_t>();
          // Up to six entries share eleven keys, so a key can repeat. The later entry then
          // replaces the earlier one, and the map may end up with fewer entries than were drawn.
          p.data.attributes.insert_or_assign(key, entry);
        }
        e.event = std::move(p);
        break;
      }
      case 1: e.event = ev::InventoryPutObjInContainer{guid(), guid(), 0, 0}; break;
      case 2: e.event = ev::InventoryPutObjectIn3D{guid()}; break;
      case 3: e.event = ev::WieldObject{guid(), in.ConsumeIntegral<std::uint32_t>()}; break;
      case 4: {
        ev::MagicUpdateEnchantment m;
        // The id is drawn from all 16 bits here, unlike in enchantment(), which keeps to 0 to 8.
        m.enchantment.spell_id = in.ConsumeIntegral<std::uint16_t>();
        m.enchantment.stat_mod_type = in.ConsumeIntegral<std::uint32_t>();
        m.enchantment.stat_mod_key = in.ConsumeIntegralInRange<std::uint32_t>(0, 70);
        m.enchantment.stat_mod_value = real();
        e.event = m;
        break;
      }
      case 5: e.event = ev::MagicPurgeBadEnchantments{}; break;
      case 6: e.event = ev::MagicAddSpell{in.ConsumeIntegral<std::uint16_t>()}; break;
      case 7: e.event = ev::MagicRemoveSpell{in.ConsumeIntegral<std::uint16_t>()}; break;
      case 8: e.event = ev::UpdateHealth{guid(), real()}; break;
      case 9: e.event = ev::ErrorNotice{in.ConsumeIntegral<std::uint32_t>()}; break;
      case 10: e.event = ev::StatusNotice{in.ConsumeIntegral<std::uint32_t>()}; break;
      case 11: e.event = ev::CloseGroundContainer{guid()}; break;
      case 12: {
        ev::ViewContents v;
        v.container = guid();
        // The items come from the pool without filtering, so the list can contain the container
        // itself, the player, guid 0 or repeats.
        for (int i = in.ConsumeIntegralInRange(0, 4); i > 0; --i) v.items.push_back({guid(), 0});
        e.event = std::move(v);
        break;
      }
      case 13: e.event = ev::RegisterTrade{guid(), guid()}; break;
      case 14: e.event = ev::AddToTrade{guid(), in.ConsumeIntegralInRange<std::uint32_t>(0, 2)}; break;
      case 15: e.event = ev::CloseTrade{}; break;
      case 16: e.event = ev::ResetTrade{guid()}; break;
      case 17: e.event = ev::FellowshipQuit{guid()}; break;
      case 18: e.event = ev::MagicPurgeEnchantments{}; break;
      default: e.event = more_game_events(); break;
    }
    return e;
  }

  // Keeps the spell, layer and category ranges small so that separately drawn enchantments meet on
  // the same spell or category. The remaining numbers are wide, and the modifier floats can be
  // NaN.
  protocol::Enchantment enchantment() {
    protocol::Enchantment x;
    x.spell_id = in.ConsumeIntegralInRange<std::uint16_t>(0, 8);
    x.layer = in.ConsumeIntegralInRange<std::uint16_t>(0, 3);
    x.spell_category = in.ConsumeIntegralInRange<std::uint16_t>(0, 4);
    x.power_level = in.ConsumeIntegral<std::uint32_t>();
    x.start_time = in.ConsumeFloatingPoint<double>();
    // Half of the draws give exactly -1.0, a value that a free double would practically never hit.
    x.duration = in.ConsumeBool() ? -1.0 : in.ConsumeFloatingPoint<double>();
    x.caster = guid();
    x.degrade_modifier = real();
    x.degrade_limit = real();
    x.stat_mod_type = in.ConsumeIntegral<std::uint32_t>();
    x.stat_mod_key = in.ConsumeIntegralInRange<std::uint32_t>(0, 70);
    x.stat_mod_value = real();
    if (in.ConsumeBool()) x.set_id = in.ConsumeIntegral<std::uint32_t>();
    return x;
  }
  // Uses the same ranges as enchantment(), 0 to 8 for the spell and 0 to 3 for the layer. That
  // leaves 36 pairs, so a removal or dispel has a fair chance of naming an enchantment that was
  // drawn before.
  protocol::EnchantmentLayer layer() {
    return {in.ConsumeIntegralInRange<std::uint16_t>(0, 8), in.ConsumeIntegralInRange<std::uint16_t>(0, 3)};
  }
  // At most 24 bytes, possibly none, with any byte values: the result need not be valid UTF-8 and
  // may contain a zero byte.
  std::string text() { return in.ConsumeRandomLengthString(24); }
  protocol::FellowshipMemberRecord fellow() {
    protocol::FellowshipMemberRecord m;
    m.name = in.ConsumeRandomLengthString(8);
    m.guid = guid();
    for (auto& v : m.values) v = in.ConsumeIntegral<std::uint32_t>();
    m.flag = in.ConsumeIntegral<std::uint32_t>();
    return m;
  }
  protocol::BookPageRecord page() {
    protocol::BookPageRecord p;
    p.first_text = text();
    p.second_text = text();
    if (in.ConsumeBool()) p.page_text = text();
    p.value_a = in.ConsumeIntegral<std::uint32_t>();
    p.value_b = in.ConsumeIntegral<std::uint32_t>();
    p.flag_a = in.ConsumeBool();
    p.flag_b = in.ConsumeBool();
    return p;
  }

  // The game-event kinds added after the first version of this target.
  protocol::GameEventMessage::Kind more_game_events() {
    // Choices 0 to 20 have cases, so the default stands for 21 alone.
    switch (in.ConsumeIntegralInRange(0, 21)) {
      case 0: {
        ev::MagicUpdateMultipleEnchantments m;
        for (int i = in.ConsumeIntegralInRange(0, 4); i > 0; --i) m.data.enchantments.push_back(enchantment());
        return m;
      }
      case 1: return ev::MagicRemoveEnchantment{layer()};
      case 2: return ev::MagicDispelEnchantment{layer()};
      case 3: {
        ev::MagicRemoveMultipleEnchantments m;
        for (int i = in.ConsumeIntegralInRange(0, 4); i > 0; --i) m.data.enchantments.push_back(layer());
        return m;
      }
      case 4: {
        ev::MagicDispelMultipleEnchantments m;
        for (int i = in.ConsumeIntegralInRange(0, 4); i > 0; --i) m.data.enchantments.push_back(layer());
        return m;
      }
      case 5: return ev::ServerMessage{{text(), in.ConsumeIntegral<std::uint32_t>()}};
      case 6: {
        ev::IdentifyObjectResponse m;
        m.data.guid = guid();
        m.data.success = in.ConsumeBool();
        // Drawn independently of the properties and spells below, so the flags need not agree with
        // what the response carries.
        m.data.flags = in.ConsumeIntegral<std::uint32_t>();
        // Applies up to four updates, each either an instance id with a key from 1 to 5 or an
        // integer with a key from 1 to 30. With ranges this small a key can be set twice in one
        // response.
        for (int i = in.ConsumeIntegralInRange(0, 4); i > 0; --i) {
          if (in.ConsumeBool()) {
            m.data.properties.apply(common::PropertyUpdate::InstanceId{
                static_cast<common::PropertyInstanceId>(in.ConsumeIntegralInRange<std::uint32_t>(1, 5)), guid()});
          } else {
            m.data.properties.apply(common::PropertyUpdate::Int{
                static_cast<common::PropertyInt>(in.ConsumeIntegralInRange<std::uint32_t>(1, 30)),
                in.ConsumeIntegral<std::int32_t>()});
          }
        }
        for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i) m.data.spell_ids.push_back(in.ConsumeIntegral<std::uint32_t>());
        return m;
      }
      case 7: {
        ev::FellowshipFullUpdate m;
        m.data.name = text();
        for (int i = in.ConsumeIntegralInRange(0, 4); i > 0; --i) m.data.members.push_back(fellow());
        // Adds at most one departed member. Its guid comes from the pool as well, so it can also
        // be among the current members.
        if (in.ConsumeBool()) {
          m.data.departed_members.push_back({guid().value(), in.ConsumeIntegral<std::uint32_t>()});
        }
        m.data.leader = guid();
        m.data.fellowship_flags = in.ConsumeIntegral<std::uint32_t>();
        return m;
      }
      case 8: return ev::FellowshipDisband{};
      case 9: return ev::FellowshipUpdateFellow{{fellow()}};
      case 10: return ev::FellowshipDismiss{guid()};
      case 11: return ev::FellowshipNoticeOne{};
      case 12: return ev::FellowshipNoticeTwo{};
      case 13: return ev::ClearTradeAcceptance{};
      case 14: return ev::AcceptTrade{guid()};
      case 15: return ev::DeclineTrade{guid()};
      case 16: return ev::TradeFailure{guid(), in.ConsumeIntegral<std::uint32_t>()};
      case 17: {
        ev::ApproachVendor m;
        m.data.vendor = guid();
        m.data.text = text();
        for (auto& t : m.data.terms) t = in.ConsumeIntegral<std::uint32_t>();
        for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i) {
          protocol::VendorItemRecord item;
          item.guid = guid();
          item.second_value = in.ConsumeIntegral<std::uint32_t>();
          if (in.ConsumeBool()) item.description.name = text();
          if (in.ConsumeBool()) item.description.container = guid().value();
          item.supply = in.ConsumeIntegral<std::uint32_t>();
          m.data.items.push_back(std::move(item));
        }
        return m;
      }
      case 18: {
        ev::BookDataResponse m;
        m.data.guid = guid();
        for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i) m.data.pages.push_back(page());
        if (in.ConsumeBool()) m.data.first_text = text();
        if (in.ConsumeBool()) m.data.second_text = text();
        if (in.ConsumeBool()) m.data.value_a = in.ConsumeIntegral<std::uint32_t>();
        return m;
      }
      // The middle number runs from -2 to 4, which reaches below zero and past the three pages
      // that a BookDataResponse above can hold at most.
      case 19: return ev::BookPageDataResponse{{guid(), in.ConsumeIntegralInRange<std::int32_t>(-2, 4), page()}};
      case 20: return ev::IgnoredGameEvent{in.ConsumeIntegral<std::uint32_t>()};
      // ErrorNotice in game_event() takes any 32-bit code and would hardly ever draw 1321, so that
      // code has a choice of its own.
      default: return ev::ErrorNotice{1321};  // the trade completion
    }
  }

  // The message kinds added after the first version of this target.
  protocol::GameMessage more_messages() {
    // Draws a key from 0 up to and including max. The limits are small so that updates return to
    // the same properties, where a free 32-bit key would scarcely ever repeat.
    const auto key = [&](std::uint32_t max) { return in.ConsumeIntegralInRange<std::uint32_t>(0, max); };
    switch (in.ConsumeIntegralInRange(0, 17)) {
      case 0:
        return msg::PublicUpdateAttribute{guid(), key(7), in.ConsumeIntegral<std::uint32_t>(),
                                          in.ConsumeIntegral<std::uint32_t>(), in.ConsumeIntegral<std::uint32_t>()};
      case 1:
        return msg::PublicUpdateSkill{guid(), key(60),
                                      {in.ConsumeIntegral<std::uint32_t>(), key(4), in.ConsumeIntegral<std::uint32_t>(), 0}};
      case 2: {
        msg::PublicUpdateVital m;
        m.object = guid();
        m.vital = key(7);
        m.ranks = in.ConsumeIntegral<std::uint32_t>();
        m.current = in.ConsumeIntegral<std::uint32_t>();
        return m;
      }
      case 3: return msg::PrivateUpdateVitalCurrent{key(7), in.ConsumeIntegral<std::uint32_t>()};
      // The private property messages carry a null guid in place of a drawn one, so they use up no
      // input for it.
      case 4: return msg::PrivateUpdatePropertyInt{Guid::null(), key(60), in.ConsumeIntegral<std::int32_t>()};
      case 5: return msg::PublicUpdatePropertyInt64{guid(), key(8), in.ConsumeIntegral<std::int64_t>()};
      case 6: return msg::PrivateUpdatePropertyBool{Guid::null(), key(130), in.ConsumeBool()};
      case 7: return msg::PublicUpdatePropertyBool{guid(), key(130), in.ConsumeBool()};
      // The double is finite whatever the input, since ConsumeFloatingPoint runs from the lowest
      // to the highest finite value. Only fields filled through real() can be NaN or infinite.
      case 8: return msg::PrivateUpdatePropertyFloat{Guid::null(), key(170), in.ConsumeFloatingPoint<double>()};
      case 9: return msg::PublicUpdatePropertyFloat{guid(), key(170), in.ConsumeFloatingPoint<double>()};
      case 10: return msg::PrivateUpdatePropertyString{{Guid::null(), key(50), text()}};
      case 11: return msg::PublicUpdatePropertyString{{guid(), key(50), text()}};
      case 12: return msg::PrivateUpdatePropertyDataId{Guid::null(), key(60), in.ConsumeIntegral<std::uint32_t>()};
      case 13: return msg::PublicUpdatePropertyDataId{guid(), key(60), in.ConsumeIntegral<std::uint32_t>()};
      // Both numbers are signed and unrestricted, so zero and negative values are among them.
      case 14: return msg::SetStackSize{guid(), in.ConsumeIntegral<std::int32_t>(), in.ConsumeIntegral<std::int32_t>()};
      case 15: return msg::PrivateUpdateVital{std::nullopt, key(7), in.ConsumeIntegral<std::uint32_t>(),
                                              in.ConsumeIntegral<std::uint32_t>(), 0, in.ConsumeIntegral<std::uint32_t>()};
      case 16: return msg::IgnoredMessage{in.ConsumeIntegral<std::uint32_t>()};
      // Reached by choice 17 alone. Keys 0 to 45 include the container and wielder keys, and the
      // value may be the null guid or the object itself.
      default: return msg::PublicUpdatePropertyInstanceId{guid(), key(45), guid()};
    }
  }

  /// The next message, or nothing for a physics step.
  std::optional<protocol::GameMessage> message() {
    // The choice is a byte modulo 23: byte 25 gives 2, an ObjectDelete. Creates hold both 0 and 1,
    // so they come up twice as often as a delete. Changing the upper limit shifts this mapping for
    // stored inputs; with 24 choices byte 25 would give 1, a create.
    switch (in.ConsumeIntegralInRange(0, 22)) {
      case 0:
      case 1: return msg::ObjectCreate{description()};
      case 17: {
        // Container (2), wielder (3) and a few others: the keys with side effects.
        return msg::PublicUpdatePropertyInstanceId{guid(), in.ConsumeIntegralInRange<std::uint32_t>(1, 5), guid()};
      }
      case 18:
        return msg::PrivateUpdatePropertyInstanceId{Guid::null(), in.ConsumeIntegralInRange<std::uint32_t>(1, 5),
                                                    guid()};
      case 19:
        return msg::PublicUpdatePropertyInt{guid(), in.ConsumeIntegralInRange<std::uint32_t>(0, 60),
                                            in.ConsumeIntegral<std::int32_t>()};
      case 20:
        return msg::PrivateUpdatePropertyInt64{Guid::null(), in.ConsumeIntegralInRange<std::uint32_t>(0, 8),
                                               in.ConsumeIntegral<std::int64_t>()};
      case 2: return msg::ObjectDelete{guid()};
      case 3: {
        msg::UpdatePosition m;
        if (in.ConsumeBool()) m.velocity = vec();
        // The flags are raw bits with no tie to whether a velocity was drawn just above, so the
        // two can disagree.
        m.flags = in.ConsumeIntegral<std::uint32_t>();
        m.position = pos();
        m.instance_sequence = seq();
        m.position_sequence = seq();
        m.teleport_sequence = seq();
        m.force_position_sequence = seq();
        m.guid = guid();
        return m;
      }
      // The small kind range of 0 to 3 is paired with a position that may be off-world, in a
      // shared cell or full of NaN.
      case 4: return msg::PrivateUpdatePosition{in.ConsumeIntegralInRange<std::uint32_t>(0, 3), pos()};
      case 5: return msg::PublicUpdatePosition{guid(), in.ConsumeIntegralInRange<std::uint32_t>(0, 3), pos()};
      case 6: return msg::VectorUpdate{guid(), vec(), vec(), seq(), seq()};
      case 7: return msg::UpdateMotion{movement()};
      case 8: return msg::PlayerTeleport{seq()};
      case 9: return msg::AutonomousPosition{pos(), guid(), seq(), seq(), seq(), seq()};
      case 10: return msg::ParentEvent{guid(), guid(), seq()};
      case 11: return msg::PickupEvent{guid(), seq(), seq()};
      case 12: return msg::InventoryRemoveObject{guid()};
      case 13:
        return msg::SetState{guid(), common::PhysicsState::from_bits_retain(in.ConsumeIntegral<std::uint32_t>()), seq(),
                             seq()};
      case 14: {
        msg::PrivateUpdateAttribute m;
        m.attribute = in.ConsumeIntegralInRange<std::uint32_t>(0, 7);
        m.ranks = in.ConsumeIntegral<std::uint32_t>();
        m.start = in.ConsumeIntegral<std::uint32_t>();
        return m;
      }
      case 15: {
        msg::PrivateUpdateVital m;
        m.vital = in.ConsumeIntegralInRange<std::uint32_t>(0, 7);
        m.ranks = in.ConsumeIntegral<std::uint32_t>();
        m.current = in.ConsumeIntegral<std::uint32_t>();
        return m;
      }
      case 16: {
        msg::PrivateUpdateSkill m;
        m.skill = in.ConsumeIntegralInRange<std::uint32_t>(0, 60);
        m.data = {in.ConsumeIntegral<std::uint32_t>(), in.ConsumeIntegral<std::uint32_t>(),
                  in.ConsumeIntegral<std::uint32_t>(), 0};
        return m;
      }
      case 21: return more_messages();
      case 22: return std::nullopt;
      default: return msg::GameEvent{game_event()};
    }
  }
};

// Prints the broken rule and the guid, then aborts. Callers that have no single object to blame
// pass the null guid, which prints as 0x00000000, just as a real finding about pool guid 0 would.
[[noreturn]] void fail(const char* what, Guid guid) {
  std::fprintf(stderr, "invariant broken: %s (guid 0x%08X)\n", what, static_cast<unsigned>(guid.value()));
  std::abort();
}

template <typename T>
void check_sorted(const std::vector<T>& v, const char* what) {
  // Both tests are needed. is_sorted accepts equal neighbours, so {1, 2, 2} passes it and only
  // adjacent_find catches the pair. In a sorted list equal values are always neighbours, so the
  // two together mean strictly increasing. An empty list passes.
  if (!std::is_sorted(v.begin(), v.end()) || std::adjacent_find(v.begin(), v.end()) != v.end()) {
    fail(what, Guid::null());
  }
}

void check(const world::state::WorldState& w, const world::events::WorldEvents& events) {
  using world::spatial::SpatialBodyId;
  for (const auto& [guid, e] : w.entities()) {
    if (e.guid != guid) fail("object stored under another guid", guid);
    const bool entity_body = w.scene().body(SpatialBodyId::entity(guid)) != nullptr;
    const bool player_body = w.scene().body(SpatialBodyId::local_player(guid)) != nullptr;
    if (e.position.landblock_id == 0 && !guid.is_null() && (entity_body || player_body)) {
      fail("off-world object has a runtime body", guid);
    }
    if (entity_body && player_body) fail("object has two runtime bodies", guid);
    // Containment: a visible object inside something the player carries is carried too (the
    // player itself is never its own possession, whatever the server says it is inside).
    if (const auto holder = common::get_instance_prop(e, common::PropertyInstanceId::Container);
        holder && !holder->is_null() && w.player().inventory.contains(*holder) && w.is_entity_client_visible(guid) &&
        guid != w.player().guid && !w.player().inventory.contains(guid)) {
      fail("inventory not closed under containment", guid);
    }
    check_sorted(w.current_container_preview_item_guids(guid), "preview items not sorted");
  }
  // An object's body goes with the object; the player's body may exist before its object is
  // stored (a position for the player arrives first), but only for the current player.
  for (const auto& view : w.scene().runtime_body_views()) {
    const auto guid = view.body_id.guid();
    if (view.body_id.is_entity() && !w.entities().get(*guid)) fail("runtime body without its object", *guid);
    if (view.body_id.is_local_player() && *guid != w.player().guid) fail("player body of another guid", *guid);
  }
  check_sorted(w.current_trade_item_guids(), "trade items not sorted");
  for (const auto& event : events) {
    if (const auto* info = std::get_if<world::events::PlayerInfo>(&event)) {
      check_sorted(info->info->inventory, "player info inventory not sorted");
      check_sorted(info->info->spell_ids, "player info spells not sorted");
    }
  }
}

// What a handler was given must still be there afterwards, unchanged and in its order. An event
// that does not equal itself (a NaN inside) is compared by kind only.
void check_appended(const world::events::WorldEvents& before, const world::events::WorldEvents& after) {
  // Must come first: it keeps after[i] within bounds in the loop. Events past the old size are the
  // newly appended ones and are not compared.
  if (after.size() < before.size()) fail("event list shortened", Guid::null());
  for (std::size_t i = 0; i < before.size(); ++i) {
    // The kinds are compared first. The self-comparison then guards the value test: without it, an
    // untouched event holding a NaN would differ from its own copy and be reported as rewritten.
    if (after[i].index() != before[i].index() || (before[i] == before[i] && !(after[i] == before[i]))) {
      fail("event list reordered or rewritten", Guid::null());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // SORRELWICK_FUZZ_TRACE=1 prints the message kinds as they are fed, to read a crash input.
  static const bool trace = std::getenv("SORRELWICK_FUZZ_TRACE") != nullptr;
  FuzzedDataProvider in(data, size);
  Gen gen{in};
  // Driven as a host drives it, on the host-set clock, so that an input replays the same way
  // however fast it runs.
  auto world = World::synthetic();
  const world::state::WorldState& w = world.state();
  world.set_clock(100.0);
  if (in.ConsumeBool()) {
    world.seed_player(Guid{0x50000001}, "Fuzz", {0x7F7F0001, {10.0F, 10.0F, 0.0F}, {}});
  }
  // One list across the whole stream, as a host that drains it now and then: handlers must only
  // ever append to it.
  world::events::WorldEvents events;
  while (in.remaining_bytes() > 0) {
    if (events.size() > 256) events.clear();
    if (in.ConsumeIntegralInRange(0, 15) == 0) {
      // A tick, sometimes after the clock jumped past every deadline.
      world.advance_clock(in.ConsumeBool() ? 30.0 : 1.0);
      if (trace) std::fprintf(stderr, "tick\n");
      world::events::WorldEvents swept;
      world.tick(swept);
      check(w, swept);
      continue;
    }
    const auto message = gen.message();
    if (!message) {
      // Up to two seconds; 0 too.
      const auto step_ns = in.ConsumeIntegralInRange<std::uint64_t>(0, 2'000'000'000);
      if (trace) std::fprintf(stderr, "physics step %llu ns\n", static_cast<unsigned long long>(step_ns));
      world.step(static_cast<double>(step_ns) / 1e9, events);
      check(w, events);
      continue;
    }
    if (trace) {
      std::fprintf(stderr, "%s\n", std::string(message->kind_name()).c_str());
      if (const auto* e = message->get_if<msg::GameEvent>()) {
        std::fprintf(stderr, "  %s\n", std::string(e->event.kind_name()).c_str());
      }
    }
    const auto before = events;
    world.handle(*message, events);
    check_appended(before, events);
    check(w, events);
  }
  return 0;
}
