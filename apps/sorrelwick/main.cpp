// SPDX-License-Identifier: MIT
// sorrelwick: runs the named scenarios (the default job), and works with the data files.
//
//   sorrelwick                 run every scenario, several at a time
//   sorrelwick --filter 'archive/*' --jobs 4
//   sorrelwick --list          print the scenario names, one per line
//   sorrelwick --json          results as one JSON document on stdout
//   sorrelwick --junit FILE    also write the results as JUnit XML (for CI test reports)
//   sorrelwick archive build|list|extract ...   packed asset archives (archive_command.cpp)
//   sorrelwick dat list|extract ...             the legacy data file (dat_command.cpp)
//   sorrelwick kinematics build JSON OUT        a motion kinematics asset (kinematics_command.cpp)
//   sorrelwick sky [--time T | --day] [--svg F] [--png F]  the region's sky (sky_command.cpp)

#include <chrono>
#include <cstdio>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "commands.hpp"
#include "sorrelwick/common/logging.hpp"
#include "sorrelwick/version.hpp"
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

using sorrelwick::scenarios::format_duration;

// The live "[done/total] name" line of a scenario run on a terminal, rewritten in place with \r.
// It goes to stdout when that is a terminal (the report lines then clear it, print, and redraw
// it, so it always stays below them), else to stderr when that is one, else nowhere: a pipe or a
// log file gets the plain report lines only.
class LiveLine {
 public:
  explicit LiveLine(bool stdout_taken) {
    if (!stdout_taken && ::isatty(STDOUT_FILENO) == 1) {
      stream_ = stdout;
    } else if (::isatty(STDERR_FILENO) == 1) {
      stream_ = stderr;
    }
    winsize size{};
    if (stream_ != nullptr && ::ioctl(::fileno(stream_), TIOCGWINSZ, &size) == 0 && size.ws_col > 1) {
      width_ = size.ws_col - 1U;
    }
  }

  void show(std::size_t done, std::size_t total, const std::string& name) {
    if (stream_ == nullptr) return;
    text_ = fmt::format("[{}/{}] {}", done, total, name);
    // A line wider than the terminal would wrap, and \r would then only rewrite its last row.
    if (text_.size() > width_) text_.resize(width_);
    draw();
  }

  // Prints a report line on stdout without tearing the live line.
  void report(const std::string& line) {
    if (stream_ == stdout) {
      fmt::print(stdout, "\r\x1b[K{}\n", line);
      draw();
    } else {
      fmt::print(stdout, "{}\n", line);
      std::fflush(stdout);
    }
  }

  void clear() {
    if (stream_ == nullptr) return;
    fmt::print(stream_, "\r\x1b[K");
    std::fflush(stream_);
    stream_ = nullptr;
  }

 private:
  void draw() {
    if (stream_ == nullptr) return;
    // ESC[K clears what a longer earlier line left behind.
    fmt::print(stream_, "\r{}\x1b[K", text_);
    std::fflush(stream_);
  }

  std::FILE* stream_ = nullptr;
  std::size_t width_ = 79;
  std::string text_;
};

}  // namespace

static int run(int argc, char** argv) {
  // Named here rather than after argv[0], so that the usage lines (and the manual pages made from
  // them) read "sorrelwick ..." wherever the executable lies.
  CLI::App app{"Sorrelwick: the client-side world model. Without a subcommand, runs the named scenarios.",
               "sorrelwick"};
  app.set_version_flag("--version", fmt::format("sorrelwick {}", sorrelwick::kVersion));

  std::size_t jobs = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::string> filters;
  bool list = false;
  bool json = false;
  std::string log_level;
  std::string junit_path;
  // The scenario run's own options, refused beside a subcommand.
  const std::vector<CLI::Option*> run_options = {
      app.add_option("-j,--jobs", jobs, "Scenarios run at the same time (default: hardware threads)")
          ->check(CLI::PositiveNumber),
      app.add_option("-f,--filter", filters, "Run only scenarios whose name matches this glob (repeatable)"),
      app.add_flag("-l,--list", list, "List the scenario names and exit"),
      app.add_flag("--json", json, "Print the results as JSON"),
      app.add_option("--junit", junit_path, "Also write the results as JUnit XML to this file")};
  app.add_option("--log-level", log_level,
                 "Send library log records at this level and above to stderr (also after a subcommand)")
      ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error", "critical"}));
  // An option a subcommand does not know goes to this level, so that `replay --log-level debug
  // FILE` works, and a scenario-run option given to a subcommand is blamed by its own name.
  app.fallthrough();

  sorrelwick::cli::Runner chosen;
  sorrelwick::cli::add_archive_command(app, chosen);
  sorrelwick::cli::add_dat_command(app, chosen);
  sorrelwick::cli::add_kinematics_command(app, chosen);
  sorrelwick::cli::add_sky_command(app, chosen);
  sorrelwick::cli::add_replay_command(app, chosen);
  sorrelwick::cli::add_snapshot_command(app, chosen);
  sorrelwick::cli::add_view_command(app, chosen);
  app.require_subcommand(0, 1);
  // Usage errors as one line, like the subcommands' own errors.
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return fmt::format("sorrelwick: {} (see --help)\n", e.what());
  });
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version print their text and succeed; anything else is a usage error.
    const int code = app.exit(e);
    return code == 0 ? 0 : sorrelwick::cli::kUsageError;
  }

  if (chosen) {
    for (const auto* option : run_options) {
      if (option->count() > 0) {
        return sorrelwick::cli::usage_error(
            fmt::format("{} is an option of the scenario run, not of a subcommand", option->get_name()));
      }
    }
  }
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
    std::string shown;
    for (const auto& f : filters) shown += fmt::format("{}'{}'", shown.empty() ? "" : ", ", f);
    return sorrelwick::cli::usage_error(
        fmt::format("no scenario matches {} {}", filters.size() == 1 ? "the filter" : "the filters", shown));
  }

  LiveLine live(json);
  const auto started = std::chrono::steady_clock::now();
  const auto results = sorrelwick::scenarios::run_scenarios(
      selected, jobs,
      [&](const ScenarioResult& r) {
        if (json) {
          return;
        }
        if (r.passed) {
          live.report(fmt::format("PASS  {}  ({})", r.name, format_duration(r.duration)));
        } else {
          live.report(fmt::format("FAIL  {}  ({}): {}", r.name, format_duration(r.duration), r.message));
        }
      },
      [&](std::size_t finished, const ScenarioResult& r) { live.show(finished, selected.size(), r.name); });
  live.clear();
  const auto wall_time = std::chrono::steady_clock::now() - started;

  std::size_t passed = 0;
  for (const auto& r : results) {
    passed += r.passed ? 1 : 0;
  }
  const std::size_t failed = results.size() - passed;
  int code = failed == 0 ? 0 : 1;
  if (!junit_path.empty()) {
    const std::string xml = sorrelwick::scenarios::junit_xml(results, wall_time);
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size());
    if (auto error = sorrelwick::cli::write_output(junit_path, bytes)) {
      // The run itself is reported below; a report that could not be written still fails it.
      fmt::print(stderr, "sorrelwick: cannot write the JUnit report: {}\n", *error);
      code = 1;
    }
  }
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
    fmt::print("{}", sorrelwick::scenarios::format_subsystem_summary(results, wall_time));
    fmt::print("{} passed, {} failed\n", passed, failed);
  }
  return code;
}

int main(int argc, char** argv) {
  int code = 1;
  try {
    code = run(argc, argv);
  } catch (const std::system_error& e) {
    // fmt::print throws when stdout refuses a write (a full disk, /dev/full, a closed pipe).
    if (std::ferror(stdout) != 0) {
      std::clearerr(stdout);
      return sorrelwick::cli::fail(sorrelwick::cli::standard_output_failure(e.code().value()));
    }
    return sorrelwick::cli::fail(e.what());
  } catch (const std::exception& e) {
    return sorrelwick::cli::fail(e.what());
  }
  return sorrelwick::cli::finish_standard_output(code);
}
