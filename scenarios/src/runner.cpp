// SPDX-License-Identifier: MIT
#include "sorrelwick/scenarios/runner.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <fnmatch.h>

#include "sorrelwick/common/xml_escape.hpp"

namespace sorrelwick::scenarios {

// Runs scenarios on a pool of threads and turns their results into a text table or JUnit XML.
// run_scenarios hands out list positions to workers, and each worker calls run_scenario, which
// turns an exception into a failed result. Scenarios run outside the mutex, while the bookkeeping
// and both callbacks run under it. Both reports take the finished results and group them by the
// part of the name before the first slash.
ScenarioResult run_scenario(const Scenario& scenario) {
  ScenarioResult result;
  result.name = scenario.name;
  const auto start = std::chrono::steady_clock::now();
  try {
    scenario.run();
    result.passed = true;
  } catch (const std::exception& e) {
    // The flag is set only after run() returns, so a throw leaves it at its initial value and adds
    // the reason here.
    result.message = e.what();
  } catch (...) {
    // Anything thrown that is not a std::exception must stop here too: leaving a pool thread's
    // function would terminate the whole program.
    result.message = "unknown exception";
  }
  result.duration = std::chrono::steady_clock::now() - start;
  return result;
}

// Blocks until every selected scenario has run and returns the results in the order of the list.
// on_finish follows the order of completion, on_result the order of the list. Both run with the
// mutex held, so calls never overlap, and a slow callback holds up the other workers. The pointers
// must be non-null, and the callbacks must not throw, since they run on pool threads.
std::vector<ScenarioResult> run_scenarios(
    const std::vector<const Scenario*>& selected, std::size_t jobs,
    const std::function<void(const ScenarioResult&)>& on_result,
    const std::function<void(std::size_t finished, const ScenarioResult&)>& on_finish) {
  std::vector<ScenarioResult> results(selected.size());
  std::vector<char> done(selected.size(), 0);
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::size_t reported = 0;
  std::size_t finished = 0;

  auto worker = [&] {
    for (;;) {
      // Each position goes to exactly one worker. The counter runs past the end, once per worker,
      // which is how each of them learns to stop.
      const std::size_t i = next.fetch_add(1);
      if (i >= selected.size()) {
        return;
      }
      ScenarioResult r = run_scenario(*selected[i]);
      // Taken only after the scenario has run, so that scenarios overlap and just the recording is
      // serial.
      const std::lock_guard lock(mutex);
      results[i] = std::move(r);
      done[i] = 1;
      ++finished;
      if (on_finish) {
        on_finish(finished, results[i]);
      }
      // Report in list order: everything finished up to the first scenario still running.
      while (reported < selected.size() && done[reported]) {
        // If three scenarios finish in the order 2, 0, 1, the first reports nothing, the second
        // reports 0, and the third reports 1 and then 2.
        if (on_result) {
          on_result(results[reported]);
        }
        ++reported;
      }
    }
  };

  // Zero jobs become 1, and 8 jobs for 3 scenarios become 3. The inner max keeps the upper bound
  // at 1 for an empty list, because std::clamp is undefined when the bounds cross.
  const std::size_t threads = std::clamp<std::size_t>(jobs, 1, std::max<std::size_t>(1, selected.size()));
  std::vector<std::thread> pool;
  pool.reserve(threads - 1);
  for (std::size_t t = 1; t < threads; ++t) {
    pool.emplace_back(worker);
  }
  // The calling thread is the last worker, which is why the pool holds one thread fewer; with one
  // job nothing is spawned.
  worker();
  // The workers use this function's locals by reference, so all must have ended before it returns.
  for (auto& t : pool) {
    t.join();
  }
  return results;
}

// With flags 0 a star also matches a slash, so "*sun*" finds
// "sky/sun_visible_only_inside_its_window". An fnmatch error counts as no match.
bool glob_match(const std::string& pattern, const std::string& name) {
  return ::fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

// "sky/window_across_midnight" gives "sky". Without a slash find returns npos, and the whole name
// is the subsystem.
std::string subsystem_of(const std::string& name) { return name.substr(0, name.find('/')); }

// The map gives the groups in name order, whatever the order of the results. A group's duration
// adds up its scenarios' own times, so with several jobs it can exceed the wall time.
std::vector<SubsystemSummary> summarize_by_subsystem(const std::vector<ScenarioResult>& results) {
  std::map<std::string, SubsystemSummary> by_name;
  for (const auto& r : results) {
    const std::string subsystem = subsystem_of(r.name);
    auto& s = by_name[subsystem];
    s.subsystem = subsystem;
    s.passed += r.passed ? 1 : 0;
    ++s.total;
    s.duration += r.duration;
  }
  std::vector<SubsystemSummary> out;
  out.reserve(by_name.size());
  for (auto& entry : by_name) {
    out.push_back(std::move(entry.second));
  }
  return out;
}

std::string format_duration(std::chrono::nanoseconds d) {
  return fmt::format("{:.1f} ms", std::chrono::duration<double, std::milli>(d).count());
}

std::string format_subsystem_summary(const std::vector<ScenarioResult>& results, std::chrono::nanoseconds wall_time) {
  const auto groups = summarize_by_subsystem(results);
  SubsystemSummary all{.subsystem = "total"};
  for (const auto& g : groups) {
    all.passed += g.passed;
    all.total += g.total;
    all.duration += g.duration;
  }
  std::size_t name_width = all.subsystem.size();
  for (const auto& g : groups) {
    name_width = std::max(name_width, g.subsystem.size());
  }
  const auto counts = [](const SubsystemSummary& s) { return fmt::format("{}/{}", s.passed, s.total); };
  // The total is the sum of all groups, so no group's count text can be longer than this one.
  const std::size_t count_width = counts(all).size();
  std::string out;
  for (const auto& g : groups) {
    // Each inner brace pair takes its width from the argument after the value, hence the
    // alternating value and width.
    out += fmt::format("  {:<{}}  {:>{}}  {}\n", g.subsystem, name_width, counts(g), count_width,
                       format_duration(g.duration));
  }
  out += fmt::format("  {:<{}}  {:>{}}  {} ({} wall clock)\n", all.subsystem, name_width, counts(all), count_width,
                     format_duration(all.duration), format_duration(wall_time));
  return out;
}

namespace {

double seconds(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

std::string junit_xml(const std::vector<ScenarioResult>& results, std::chrono::nanoseconds wall_time) {
  const auto groups = summarize_by_subsystem(results);
  std::size_t failures = 0;
  for (const auto& r : results) {
    failures += r.passed ? 0 : 1;
  }
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += fmt::format("<testsuites name=\"sorrelwick\" tests=\"{}\" failures=\"{}\" errors=\"0\" time=\"{:.6f}\">\n",
                     results.size(), failures, seconds(wall_time));
  for (const auto& g : groups) {
    const std::string suite = common::xml_escape(g.subsystem);
    out += fmt::format(
        "  <testsuite name=\"{}\" tests=\"{}\" failures=\"{}\" errors=\"0\" skipped=\"0\" time=\"{:.6f}\">\n", suite,
        g.total, g.total - g.passed, seconds(g.duration));
    // Rescans all results for each group, which keeps their original order inside a suite.
    for (const auto& r : results) {
      if (subsystem_of(r.name) != g.subsystem) {
        continue;
      }
      // Left without its closing bracket: a pass closes the element at once, a failure goes on
      // with a nested element.
      const auto head = fmt::format("    <testcase name=\"{}\" classname=\"{}\" time=\"{:.6f}\"", common::xml_escape(r.name),
                                    suite, seconds(r.duration));
      if (r.passed) {
        out += head + "/>\n";
      } else {
        const std::string message = common::xml_escape(r.message);
        out += fmt::format("{}>\n      <failure message=\"{}\">{}</failure>\n    </testcase>\n", head, message,
                           message);
      }
    }
    out += "  </testsuite>\n";
  }
  out += "</testsuites>\n";
  return out;
}

}  // namespace sorrelwick::scenarios
