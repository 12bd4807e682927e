// SPDX-License-Identifier: MIT
#include "progress.hpp"

#include <cstdio>

#include <fmt/format.h>
#include <unistd.h>

namespace sorrelwick::cli {

Progress::Progress(std::string label) : Progress(std::move(label), ::isatty(STDERR_FILENO) == 1) {}

Progress::Progress(std::string label, bool enabled) : label_(std::move(label)), enabled_(enabled) {}

Progress::~Progress() { finish(); }

void Progress::update(std::size_t done, std::size_t total) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // The final update, with done equal to total, skips the time limit so that the finished state is
  // drawn.
  if (done < total && now - last_ < std::chrono::milliseconds(50)) return;
  last_ = now;
  // A total of 0 shows as 100% instead of dividing by zero; 3 of 4 gives 75%.
  const double pct = total == 0 ? 100.0 : 100.0 * static_cast<double>(done) / static_cast<double>(total);
  // \r returns to the line's start; ESC[K clears what a longer earlier line left behind.
  fmt::print(stderr, "\r{}: {}/{} ({:.0f}%)\x1b[K", label_, done, total, pct);
  std::fflush(stderr);
}

void Progress::finish() {
  if (!enabled_) return;
  fmt::print(stderr, "\r\x1b[K");
  std::fflush(stderr);
  // Makes a second call, such as the destructor's after an explicit finish(), do nothing.
  enabled_ = false;
}

}  // namespace sorrelwick::cli
