// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The one clock the spatial simulation stamps bodies with. Every operation that records an
/// instant takes it as an argument, so a caller (or a scenario) that wants control over time passes
/// its own; `monotonic_now` is what callers use when they have no clock of their own.

#include <chrono>

namespace sorrelwick::world::spatial {

/// An instant of the monotonic clock.
using MonotonicInstant = std::chrono::steady_clock::time_point;

/// The current instant of the monotonic clock.
[[nodiscard]] inline MonotonicInstant monotonic_now() noexcept { return std::chrono::steady_clock::now(); }

}  // namespace sorrelwick::world::spatial
