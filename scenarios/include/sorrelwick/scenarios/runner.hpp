#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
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
std::vector<ScenarioResult> run_scenarios(const std::vector<const Scenario*>& selected, std::size_t jobs,
                                          const std::function<void(const ScenarioResult&)>& on_result);

/// Shell-style glob: `*` matches any run of characters (including '/'), `?` one character,
/// `[...]` a set.
[[nodiscard]] bool glob_match(const std::string& pattern, const std::string& name);

}  // namespace sorrelwick::scenarios
