// sorrelwick: runs the named scenarios (the default job), and works with the data files.
//
//   sorrelwick                 run every scenario, several at a time
//   sorrelwick --filter 'archive/*' --jobs 4
//   sorrelwick --list          print the scenario names, one per line
//   sorrelwick --json          results as one JSON document on stdout
//   sorrelwick archive build|list|extract ...   packed asset archives (archive_command.cpp)
//   sorrelwick dat list|extract ...             the legacy data file (dat_command.cpp)
//   sorrelwick kinematics build JSON OUT        a motion kinematics asset (kinematics_command.cpp)
//   sorrelwick sky [--time T | --day] [--svg F]  the region's sky (sky_command.cpp)

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "commands.hpp"
#include "sorrelwick/common/logging.hpp"
#include "sorrelwick/scenarios/runner.hpp"

namespace {

using sorrelwick::scenarios::Scenario;
using sorrelwick::scenarios::ScenarioResult;

// The log targets the libraries write to; --log-level sends them to stderr.
constexpr const char* kLogTargets[] = {"sorrelwick_world::state::mutations", "sorrelwick_dat::archive"};

void enable_logging(const std::string& level_name) {
  const auto level = spdlog::level::from_str(level_name);
  auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  for (const char* target : kLogTargets) {
    auto logger = sorrelwick::common::logger(target);
    logger->sinks().push_back(sink);
    logger->set_level(level);
  }
}

std::string format_duration(std::chrono::nanoseconds d) {
  return fmt::format("{:.1f} ms", std::chrono::duration<double, std::milli>(d).count());
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Sorrelwick: the client-side world model. Without a subcommand, runs the named scenarios."};
  app.set_version_flag("--version", "sorrelwick 0.1.0");

  std::size_t jobs = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::string> filters;
  bool list = false;
  bool json = false;
  std::string log_level;
  app.add_option("-j,--jobs", jobs, "Scenarios run at the same time (default: hardware threads)")
      ->check(CLI::PositiveNumber);
  app.add_option("-f,--filter", filters, "Run only scenarios whose name matches this glob (repeatable)");
  app.add_flag("-l,--list", list, "List the scenario names and exit");
  app.add_flag("--json", json, "Print the results as JSON");
  app.add_option("--log-level", log_level, "Send library log records at this level and above to stderr")
      ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error", "critical"}));

  sorrelwick::cli::Runner chosen;
  sorrelwick::cli::add_archive_command(app, chosen);
  sorrelwick::cli::add_dat_command(app, chosen);
  sorrelwick::cli::add_kinematics_command(app, chosen);
  sorrelwick::cli::add_sky_command(app, chosen);
  app.require_subcommand(0, 1);
  // Usage errors as one line, like the subcommands' own errors.
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return fmt::format("sorrelwick: {} (see --help)\n", e.what());
  });
  CLI11_PARSE(app, argc, argv);

  if (!log_level.empty()) {
    enable_logging(log_level);
  }
  if (chosen) {
    return chosen();
  }

  std::vector<const Scenario*> selected;
  for (const auto& s : sorrelwick::scenarios::all_scenarios()) {
    const bool wanted = filters.empty() || std::any_of(filters.begin(), filters.end(), [&](const std::string& f) {
                          return sorrelwick::scenarios::glob_match(f, s.name);
                        });
    if (wanted) {
      selected.push_back(&s);
    }
  }
  if (list) {
    for (const auto* s : selected) {
      fmt::print("{}\n", s->name);
    }
    return 0;
  }
  if (selected.empty()) {
    fmt::print(stderr, "no scenario matches the filter\n");
    return 2;
  }

  const auto results = sorrelwick::scenarios::run_scenarios(selected, jobs, [&](const ScenarioResult& r) {
    if (json) {
      return;
    }
    if (r.passed) {
      fmt::print("PASS  {}  ({})\n", r.name, format_duration(r.duration));
    } else {
      fmt::print("FAIL  {}  ({}): {}\n", r.name, format_duration(r.duration), r.message);
    }
    std::fflush(stdout);
  });

  std::size_t passed = 0;
  for (const auto& r : results) {
    passed += r.passed ? 1 : 0;
  }
  const std::size_t failed = results.size() - passed;
  if (json) {
    nlohmann::json doc;
    doc["passed"] = passed;
    doc["failed"] = failed;
    doc["scenarios"] = nlohmann::json::array();
    for (const auto& r : results) {
      doc["scenarios"].push_back({{"name", r.name},
                                  {"status", r.passed ? "pass" : "fail"},
                                  {"duration_ms", std::chrono::duration<double, std::milli>(r.duration).count()},
                                  {"message", r.message}});
    }
    fmt::print("{}\n", doc.dump(2));
  } else {
    fmt::print("{} passed, {} failed\n", passed, failed);
  }
  return failed == 0 ? 0 : 1;
}
