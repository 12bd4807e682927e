// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sorrelwick/scenarios/scenario.hpp"

namespace sorrelwick::scenarios {

struct ScenarioResult {
  std::string name;
  bool passed = false;
  std::chrono::nanoseconds duration{0};
  std::string message;  ///< why it failed; empty when it passed
};

/// Runs one scenario on the calling thread and reports its outcome. Any exception escaping the
/// scenario is a failure with the exception's text.
[[nodiscard]] ScenarioResult run_scenario(const Scenario& scenario);

/// Runs `selected` on `jobs` threads (at least 1). `on_result` is called once per scenario, in
/// the order of `selected`, as soon as that scenario and all before it have finished; calls are
/// serialised. Returns the results in the order of `selected`.
/// `on_finish`, when given, is called as each scenario finishes, in the order they finish (not
/// the order of `selected`), with how many have finished so far; calls are serialised with those
/// of `on_result`. It is what a progress display follows.
std::vector<ScenarioResult> run_scenarios(
    const std::vector<const Scenario*>& selected, std::size_t jobs,
    const std::function<void(const ScenarioResult&)>& on_result,
    const std::function<void(std::size_t finished, const ScenarioResult&)>& on_finish = {});

/// The subsystem of a scenario: its name up to the first '/' (the whole name when it has none).
[[nodiscard]] std::string subsystem_of(const std::string& name);

/// The results of one subsystem. `duration` is the sum of its scenarios' own times (scenarios
/// run side by side, so the sums of all subsystems exceed the wall-clock time of the run).
struct SubsystemSummary {
  std::string subsystem;
  std::size_t passed = 0;
  std::size_t total = 0;
  std::chrono::nanoseconds duration{0};
};

/// One entry per subsystem present in `results`, ordered by subsystem name.
[[nodiscard]] std::vector<SubsystemSummary> summarize_by_subsystem(const std::vector<ScenarioResult>& results);

/// The summary printed before the closing line: "  <subsystem>  <passed>/<total>  <time>" per
/// subsystem in name order (columns aligned), then "  total  <passed>/<total>  <time>" with the
/// sum of the scenario times and the wall-clock time of the run. Each line ends in '\n'.
[[nodiscard]] std::string format_subsystem_summary(const std::vector<ScenarioResult>& results,
                                                   std::chrono::nanoseconds wall_time);

/// A duration as the runner prints it: milliseconds with one decimal, "12.3 ms".
[[nodiscard]] std::string format_duration(std::chrono::nanoseconds d);

/// The results as a JUnit XML report: one <testsuite> per subsystem (in name order) inside
/// <testsuites>, one <testcase> per scenario named by its full name, times in seconds, and a
/// <failure message="..."> holding the failure text for each failed scenario. `wall_time` is the
/// time of <testsuites>.
[[nodiscard]] std::string junit_xml(const std::vector<ScenarioResult>& results, std::chrono::nanoseconds wall_time);

/// Shell-style glob: `*` matches any run of characters (including '/'), `?` one character,
/// `[...]` a set.
[[nodiscard]] bool glob_match(const std::string& pattern, const std::string& name);

}  // namespace sorrelwick::scenarios
