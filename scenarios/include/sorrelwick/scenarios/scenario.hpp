// SPDX-License-Identifier: MIT
#pragma once

// Named scenarios: self-contained demonstrations of the system's behaviours. Each builds its own
// world or fixtures, drives them through the public API and checks what can be observed. The
// `sorrelwick` executable runs them several at a time; CTest runs each as its own test.

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "sorrelwick/fixtures/where.hpp"

namespace sorrelwick::scenarios {

/// Thrown by a failed check; the runner reports its message and moves on to the next scenario.
class ScenarioFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Where a check was written (filled in by default arguments at the call site); the same type as
/// the shared event checks take, so a helper can hand its caller's place on to them.
using Where = fixtures::Where;

/// Checks for use inside a scenario body. A failed check ends the scenario.
class Check {
 public:
  /// Fails with `message` unless `condition` holds.
  static void that(bool condition, std::string_view message,
                   Where where = {});

  /// Fails unless `actual == expected`, printing both.
  template <typename A, typename E>
  static void equal(const A& actual, const E& expected, std::string_view what,
                    Where where = {}) {
    if (!(actual == expected)) {
      fail(fmt::format("{}: expected {}, got {}", what, expected, actual), where);
    }
  }

  [[noreturn]] static void fail(std::string_view message,
                                Where where = {});
};

/// A named scenario. Names are paths by subsystem, saying what the scenario shows
/// ("archive/empty_writer_is_28_bytes").
struct Scenario {
  std::string name;
  std::function<void()> run;
};

/// The fixed list of scenarios, sorted by name. Built once, on first use.
[[nodiscard]] const std::vector<Scenario>& all_scenarios();

// One registration function per subsystem; `all_scenarios` calls each.
void register_archive_scenarios(std::vector<Scenario>& out);
void register_legacy_dat_scenarios(std::vector<Scenario>& out);
void register_dat_utils_scenarios(std::vector<Scenario>& out);
void register_table_scenarios(std::vector<Scenario>& out);
void register_region_scenarios(std::vector<Scenario>& out);
void register_sky_scenarios(std::vector<Scenario>& out);
void register_geometry_scenarios(std::vector<Scenario>& out);
void register_position_scenarios(std::vector<Scenario>& out);
void register_property_scenarios(std::vector<Scenario>& out);
void register_vocabulary_scenarios(std::vector<Scenario>& out);
void register_motion_kinematics_scenarios(std::vector<Scenario>& out);
void register_protocol_scenarios(std::vector<Scenario>& out);
void register_entity_scenarios(std::vector<Scenario>& out);
void register_hydration_scenarios(std::vector<Scenario>& out);
void register_spatial_scene_scenarios(std::vector<Scenario>& out);
void register_spatial_motion_scenarios(std::vector<Scenario>& out);
void register_magic_scenarios(std::vector<Scenario>& out);
void register_player_scenarios(std::vector<Scenario>& out);
void register_motion_scenarios(std::vector<Scenario>& out);
void register_context_scenarios(std::vector<Scenario>& out);
void register_bootstrap_scenarios(std::vector<Scenario>& out);
void register_world_state_scenarios(std::vector<Scenario>& out);
void register_world_liveness_scenarios(std::vector<Scenario>& out);
void register_world_containment_scenarios(std::vector<Scenario>& out);
void register_fellowship_scenarios(std::vector<Scenario>& out);
void register_trade_scenarios(std::vector<Scenario>& out);
void register_property_message_scenarios(std::vector<Scenario>& out);
void register_assessment_scenarios(std::vector<Scenario>& out);
void register_inventory_scenarios(std::vector<Scenario>& out);
void register_book_scenarios(std::vector<Scenario>& out);
void register_vendor_scenarios(std::vector<Scenario>& out);
void register_salvage_scenarios(std::vector<Scenario>& out);
void register_routing_scenarios(std::vector<Scenario>& out);
void register_movement_message_scenarios(std::vector<Scenario>& out);
void register_player_event_scenarios(std::vector<Scenario>& out);

}  // namespace sorrelwick::scenarios
