// SPDX-License-Identifier: MIT
#include "sorrelwick/scenarios/scenario.hpp"

#include <algorithm>
#include <filesystem>

namespace sorrelwick::scenarios {

// Turns failed checks into exceptions and builds the sorted list of scenarios. Check::that does
// nothing when its condition holds and otherwise goes through Check::fail, whose exception ends
// the running scenario at its first failed check. all_scenarios calls one registration function
// after another, so a new group of scenarios joins the list only once its call is added there.
void Check::that(bool condition, std::string_view message, Where where) {
  if (!condition) {
    fail(message, where);
  }
}

void Check::fail(std::string_view message, Where where) {
  throw ScenarioFailure(
      fmt::format("{} ({}:{})", message, std::filesystem::path(where.file).filename().string(), where.line));
}

const std::vector<Scenario>& all_scenarios() {
  // Built on the first call and kept until the program ends, so pointers to its elements stay
  // valid. The language makes this initialization thread-safe.
  static const std::vector<Scenario> scenarios = [] {
    std::vector<Scenario> out;
    register_archive_scenarios(out);
    register_legacy_dat_scenarios(out);
    register_dat_utils_scenarios(out);
    register_table_scenarios(out);
    register_region_scenarios(out);
    register_sky_scenarios(out);
    register_geometry_scenarios(out);
    register_position_scenarios(out);
    register_property_scenarios(out);
    register_vocabulary_scenarios(out);
    register_motion_kinematics_scenarios(out);
    register_protocol_scenarios(out);
    register_entity_scenarios(out);
    register_hydration_scenarios(out);
    register_spatial_scene_scenarios(out);
    register_spatial_motion_scenarios(out);
    register_magic_scenarios(out);
    register_player_scenarios(out);
    register_motion_scenarios(out);
    register_context_scenarios(out);
    register_bootstrap_scenarios(out);
    register_world_state_scenarios(out);
    register_world_liveness_scenarios(out);
    register_world_containment_scenarios(out);
    register_fellowship_scenarios(out);
    register_trade_scenarios(out);
    register_property_message_scenarios(out);
    register_assessment_scenarios(out);
    register_inventory_scenarios(out);
    register_book_scenarios(out);
    register_vendor_scenarios(out);
    register_salvage_scenarios(out);
    register_routing_scenarios(out);
    register_movement_message_scenarios(out);
    register_player_event_scenarios(out);
    // Makes the order independent of the calls above.
    std::sort(out.begin(), out.end(), [](const Scenario& a, const Scenario& b) { return a.name < b.name; });
    return out;
  }();
  return scenarios;
}

}  // namespace sorrelwick::scenarios
