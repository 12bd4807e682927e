// SPDX-License-Identifier: MIT
#pragma once

// The executable under test, run through the shell with its output captured in files of the
// test's own directory: the end-to-end tests of the subcommands and of their faults.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "sorrelwick/fixtures/files.hpp"

namespace sorrelwick::test_support {

struct CommandOutcome {
  int code;  // the exit status; -1 when the process did not exit (a signal)
  std::string out;
  std::string err;
};

struct CommandOptions {
  std::string prefix;       // shell words put before the executable (a timer)
  std::string stdout_path;  // where standard output goes; empty: a file in `dir`, read back
  bool no_input = false;    // standard input from /dev/null
};

// Runs `'exe' args` (paths in `args` hold no spaces or quotes) with stdout and stderr sent to
// files in `dir`, and reads both back.
inline CommandOutcome run_command(const std::string& exe, const std::string& args, const std::filesystem::path& dir,
                                  const CommandOptions& options = {}) {
  const std::string out = options.stdout_path.empty() ? (dir / "stdout.txt").string() : options.stdout_path;
  const auto err = dir / "stderr.txt";
  const std::string command = fmt::format("{}'{}' {} >'{}' 2>'{}'{}", options.prefix, exe, args, out, err.string(),
                                          options.no_input ? " </dev/null" : "");
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
          options.stdout_path.empty() ? fixtures::read_text(out) : std::string(), fixtures::read_text(err)};
}

}  // namespace sorrelwick::test_support
