// SPDX-License-Identifier: MIT
#pragma once

// A progress line for long operations: one line on stderr, rewritten in place, and only when
// stderr is a terminal (a pipe or a log file gets nothing).

#include <chrono>
#include <cstddef>
#include <string>

namespace sorrelwick::cli {

class Progress {
 public:
  /// Shows progress under `label` if stderr is a terminal.
  explicit Progress(std::string label);
  /// As above, shown only when `enabled`.
  Progress(std::string label, bool enabled);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress();

  /// Redraws the line ("label: done/total (pct%)"), at most every 50 ms and always at the end.
  void update(std::size_t done, std::size_t total);
  /// Clears the line; later updates are ignored.
  void finish();

 private:
  std::string label_;
  bool enabled_;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace sorrelwick::cli
