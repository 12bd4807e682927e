// SPDX-License-Identifier: MIT
// Scenarios of the vendor view: the stock counts of the supply words, and the vendor the world
// keeps while the player browses.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scenario_support.hpp"
#include "sorrelwick/common/properties.hpp"
#include "sorrelwick/protocol/vendor.hpp"
#include "sorrelwick/world/events/world_event.hpp"
#include "sorrelwick/world/state/world_state.hpp"
#include "sorrelwick/world/vendor/vendor_state.hpp"

namespace sorrelwick::scenarios {

namespace {

using common::Guid;
using common::PropertyInt;
using world::events::WorldEvents;
namespace events = world::events;
namespace vendor = world::vendor;

// Checks how a supply word becomes a stock count, and how the world takes over a vendor's data and
// reports it. The low 24 bits of the word are read as a signed number, and a negative one means
// unlimited stock: 0x00FFFFFF is -1 and gives no count, while 0xFF000005 loses its top byte and
// gives 5. The second scenario sends raw words through `record`, so the same decoding is met again
// in the stored items.
void supply_word_is_a_24_bit_count() {
  struct Case {
    std::uint32_t word;
    std::optional<std::int32_t> supply;
  };
  const Case cases[] = {
      {0x00FFFFFF, std::nullopt},  // -1: unlimited
      {5, 5},
      {0, 0},
      {0x007FFFFF, 0x007FFFFF},    // the largest finite count
      {0x00800000, std::nullopt},  // the most negative count
      {0xFF000005, 5},             // the top byte is not part of the count
  };
  for (const Case& c : cases) {
    Check::equal(support::describe(vendor::decode_supply(c.word)), support::describe(c.supply),
                 fmt::format("supply word 0x{:08X}", c.word));
  }
}

// `supply` stays a raw word here; decoding happens when the world stores the item. The fixed
// `second_value` lets the scenario follow that field into the stored item.
protocol::VendorItemRecord record(std::uint32_t guid, std::string name, std::uint32_t value, std::uint32_t supply) {
  protocol::VendorItemRecord r;
  r.guid = Guid{guid};
  r.second_value = 0x10;
  r.description.name = std::move(name);
  r.description.value = value;
  r.supply = supply;
  return r;
}

void approaching_a_vendor_stores_its_stock() {
  world::state::WorldState world = world::state::WorldState::synthetic();
  Check::that(!world.vendor(), "no vendor at first");
  protocol::ApproachVendorEventData approach;
  approach.vendor = Guid{0x60000010};
  approach.text = "Fine wares";
  approach.terms = {1, 2, 3, 4, 5, 6};
  // The bread's word decodes to -1, so it is stored without a count; the lantern's word is simply
  // 3.
  approach.items = {record(0x80000201, "Bread", 10, 0x00FFFFFF), record(0x80000202, "Lantern", 80, 3)};

  WorldEvents ev;
  world.set_vendor_state(approach, ev);

  Check::that(world.vendor().has_value(), "a vendor");
  // Refers into the world, so it is good only until the next vendor is set.
  const vendor::VendorState& v = *world.vendor();
  Check::equal(v.text, std::string("Fine wares"), "text");
  Check::that(v.terms == std::array<std::uint32_t, 6>{1, 2, 3, 4, 5, 6}, "terms in order");
  Check::equal(v.items.size(), std::size_t{2}, "items");
  Check::equal(v.items[0].guid, Guid{0x80000201}, "first item");
  Check::equal(v.items[0].second_value, 0x10U, "second value");
  Check::equal(support::describe(common::get_string_prop(v.items[0], common::PropertyString::Name)),
               std::string("Bread"), "name from the description");
  Check::equal(support::describe(common::get_int_prop(v.items[1], PropertyInt::Value)), std::string("80"), "value");
  Check::that(!v.items[0].supply && v.items[1].supply == 3, "unlimited bread, three lanterns");
  Check::that(v.items[1].appraisal == world::identify::AppraisalData{}, "nothing identified yet");
  Check::equal(ev.size(), std::size_t{1}, "one event");
  // The pointer is copied out of the event because `ev` grows with the second vendor, and this
  // copy is compared after that.
  const auto first = std::get<events::VendorStateUpdated>(ev[0]).state;
  Check::that(*first == v, "the event carries a copy of the vendor");

  // The next vendor replaces the first entirely.
  approach.text = "Other wares";
  approach.items = {record(0x80000203, "Rope", 5, 1)};
  // `ev` is not cleared and new events are appended, so the second update is `ev[1]`. The vendor
  // guid and the terms are the same as before; only the text and the items differ.
  world.set_vendor_state(approach, ev);
  Check::equal(world.vendor()->items.size(), std::size_t{1}, "items of the second vendor");
  Check::that(*std::get<events::VendorStateUpdated>(ev[1]).state == *world.vendor(), "second event");
  // The pointees are compared: the first report still has two items while the world now has one.
  Check::that(*first != *world.vendor() && first->items.size() == 2, "the first event's copy is unchanged");
}

}  // namespace

// The group name before the slash keeps these apart from other scenarios in the shared list.
void register_vendor_scenarios(std::vector<Scenario>& out) {
  out.push_back({"vendor/supply_word_is_a_24_bit_count", supply_word_is_a_24_bit_count});
  out.push_back({"vendor/approaching_a_vendor_stores_its_stock", approaching_a_vendor_stores_its_stock});
}

}  // namespace sorrelwick::scenarios
