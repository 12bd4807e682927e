// Arbitrary bytes become a stream of decoded server messages (any kind, any field values, guids
// drawn from a small pool so they collide) fed to one world with interleaved ticks. After each
// message the world must still be consistent:
// - every stored object is keyed by its own guid;
// - no off-world object has a runtime body;
// - the reports handed to hosts are sorted and free of duplicates.
// Any violation aborts, which libFuzzer reports with the input.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "sorrelwick/protocol/game_message.hpp"
#include "sorrelwick/world/handlers/routing.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace {

using namespace sorrelwick;
using common::Guid;
namespace msg = protocol::game_messages;
namespace ev = protocol::game_events;

// Guid 0, the player and a handful of objects, so creates, moves, deletes and holders collide.
constexpr std::uint32_t kPool[] = {0, 0x50000001, 0x80000001, 0x80000002, 0x80000003, 0x80000004, 0x80000005};

struct Gen {
  FuzzedDataProvider& in;

  Guid guid() { return Guid{in.PickValueInArray(kPool)}; }
  std::uint16_t seq() { return in.ConsumeIntegral<std::uint16_t>(); }
  float real() {
    // Mostly ordinary values, sometimes the awkward ones.
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0:
        return std::numeric_limits<float>::quiet_NaN();
      case 1:
        return std::numeric_limits<float>::infinity();
      case 2:
        return in.ConsumeFloatingPoint<float>();
      default:
        return in.ConsumeFloatingPointInRange<float>(-300.0F, 300.0F);
    }
  }
  common::Vector3 vec() { return {real(), real(), real()}; }
  common::WorldPosition pos() {
    static constexpr std::uint32_t kCells[] = {0, 0x7F7F0001, 0x7F7F0100, 0x807F0001, 0x7F800022, 0x00000001, 0xFFFF0001};
    common::WorldPosition p;
    p.landblock_id = in.ConsumeBool() ? in.PickValueInArray(kCells) : in.ConsumeIntegral<std::uint32_t>();
    p.coords = vec();
    p.rotation = {real(), real(), real(), real()};
    return p;
  }
  std::optional<Guid> maybe_guid() { return in.ConsumeBool() ? std::optional<Guid>(guid()) : std::nullopt; }

  protocol::ObjectDescriptionData description() {
    auto d = protocol::ObjectDescriptionData::with_guid(guid());
    d.description_flags = in.ConsumeIntegral<std::uint32_t>();
    d.physics_state = common::PhysicsState::from_bits_retain(in.ConsumeIntegral<std::uint32_t>());
    if (in.ConsumeBool()) d.position = pos();
    if (in.ConsumeBool()) d.velocity = vec();
    if (in.ConsumeBool()) d.physics_parent = guid();
    if (in.ConsumeBool()) d.public_description.name = in.ConsumeRandomLengthString(16);
    if (in.ConsumeBool()) d.public_description.container = guid().value();
    if (in.ConsumeBool()) d.public_description.wielder = guid().value();
    if (in.ConsumeBool()) d.public_description.current_wielded_location = in.ConsumeIntegral<std::uint32_t>();
    if (in.ConsumeBool()) {
      const auto bytes = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 48));
      d.movement_buffer = bytes;
    }
    for (auto& s : d.sequences) s = seq();
    return d;
  }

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
    switch (in.ConsumeIntegralInRange(0, 19)) {
      case 0: {
        ev::PlayerDescription p;
        p.data.guid = guid();
        p.data.name = in.ConsumeRandomLengthString(12);
        if (in.ConsumeBool()) p.data.position = pos();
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
      default: e.event = ev::ErrorNotice{1321}; break;  // the trade completion
    }
    return e;
  }

  protocol::GameMessage message() {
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
        m.flags = in.ConsumeIntegral<std::uint32_t>();
        m.position = pos();
        m.instance_sequence = seq();
        m.position_sequence = seq();
        m.teleport_sequence = seq();
        m.force_position_sequence = seq();
        m.guid = guid();
        return m;
      }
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
      default: return msg::GameEvent{game_event()};
    }
  }
};

[[noreturn]] void fail(const char* what, Guid guid) {
  std::fprintf(stderr, "invariant broken: %s (guid 0x%08X)\n", what, static_cast<unsigned>(guid.value()));
  std::abort();
}

template <typename T>
void check_sorted(const std::vector<T>& v, const char* what) {
  if (!std::is_sorted(v.begin(), v.end()) || std::adjacent_find(v.begin(), v.end()) != v.end()) {
    fail(what, Guid::null());
  }
}

void check(const world::state::WorldState& w, const world::events::WorldEvents& events) {
  for (const auto& [guid, e] : w.entities) {
    if (e.guid != guid) fail("object stored under another guid", guid);
    if (e.position.landblock_id == 0 && !guid.is_null()) {
      if (w.scene.body(world::spatial::SpatialBodyId::entity(guid)) != nullptr ||
          w.scene.body(world::spatial::SpatialBodyId::local_player(guid)) != nullptr) {
        fail("off-world object has a runtime body", guid);
      }
    }
    check_sorted(w.current_container_preview_item_guids(guid), "preview items not sorted");
  }
  check_sorted(w.current_trade_item_guids(), "trade items not sorted");
  for (const auto& event : events) {
    if (const auto* info = std::get_if<world::events::PlayerInfo>(&event)) {
      check_sorted(info->info->inventory, "player info inventory not sorted");
      check_sorted(info->info->spell_ids, "player info spells not sorted");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // SORRELWICK_FUZZ_TRACE=1 prints the message kinds as they are fed, to read a crash input.
  static const bool trace = std::getenv("SORRELWICK_FUZZ_TRACE") != nullptr;
  FuzzedDataProvider in(data, size);
  Gen gen{in};
  auto w = world::state::WorldState::synthetic();
  w.time_anchor = world::spatial::monotonic_now();
  w.time_base_secs = 100.0;
  if (in.ConsumeBool()) {
    w.seed_local_player_entity(Guid{0x50000001}, "Fuzz", {0x7F7F0001, {10.0F, 10.0F, 0.0F}, {}});
  }
  world::events::WorldEvents events;
  while (in.remaining_bytes() > 0) {
    if (in.ConsumeIntegralInRange(0, 15) == 0) {
      // A tick, sometimes after the clock jumped past every deadline.
      w.time_base_secs += in.ConsumeBool() ? 30.0 : 1.0;
      if (trace) std::fprintf(stderr, "tick\n");
      auto swept = w.tick();
      check(w, swept);
      continue;
    }
    const auto message = gen.message();
    if (trace) {
      std::fprintf(stderr, "%s\n", std::string(message.kind_name()).c_str());
      if (const auto* e = message.get_if<msg::GameEvent>()) {
        std::fprintf(stderr, "  %s\n", std::string(e->event.kind_name()).c_str());
      }
    }
    events.clear();
    world::handlers::handle_message(w, message, events);
    check(w, events);
  }
  return 0;
}
