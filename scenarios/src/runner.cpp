#include "sorrelwick/scenarios/runner.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include <fnmatch.h>

namespace sorrelwick::scenarios {

ScenarioResult run_scenario(const Scenario& scenario) {
  ScenarioResult result;
  result.name = scenario.name;
  const auto start = std::chrono::steady_clock::now();
  try {
    scenario.run();
    result.passed = true;
  } catch (const std::exception& e) {
    result.message = e.what();
  } catch (...) {
    result.message = "unknown exception";
  }
  result.duration = std::chrono::steady_clock::now() - start;
  return result;
}

std::vector<ScenarioResult> run_scenarios(const std::vector<const Scenario*>& selected, std::size_t jobs,
                                          const std::function<void(const ScenarioResult&)>& on_result) {
  std::vector<ScenarioResult> results(selected.size());
  std::vector<char> done(selected.size(), 0);
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::size_t reported = 0;

  auto worker = [&] {
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= selected.size()) {
        return;
      }
      ScenarioResult r = run_scenario(*selected[i]);
      const std::lock_guard lock(mutex);
      results[i] = std::move(r);
      done[i] = 1;
      // Report in list order: everything finished up to the first scenario still running.
      while (reported < selected.size() && done[reported]) {
        if (on_result) {
          on_result(results[reported]);
        }
        ++reported;
      }
    }
  };

  const std::size_t threads = std::clamp<std::size_t>(jobs, 1, std::max<std::size_t>(1, selected.size()));
  std::vector<std::thread> pool;
  pool.reserve(threads - 1);
  for (std::size_t t = 1; t < threads; ++t) {
    pool.emplace_back(worker);
  }
  worker();
  for (auto& t : pool) {
    t.join();
  }
  return results;
}

bool glob_match(const std::string& pattern, const std::string& name) {
  return ::fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

}  // namespace sorrelwick::scenarios
