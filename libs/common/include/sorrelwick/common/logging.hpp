// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// How the libraries log: one spdlog logger per target name, created silent on first use. The
/// libraries never configure sinks or levels; a host that wants the records attaches sinks to the
/// loggers it cares about.

#include <memory>
#include <string_view>

#include <spdlog/logger.h>

namespace sorrelwick::common {

/// The named logger for `target` (e.g. "sorrelwick_dat::archive").
///
/// The first call creates the logger with no sinks, so it is silent, and registers it with spdlog
/// under that name; later calls, from any thread, return the same logger. A host that wants the
/// records adds sinks to it (or calls `spdlog::apply_all`). If the host registered a logger with
/// the same name first, that logger is used instead. Libraries never install sinks themselves.
[[nodiscard]] std::shared_ptr<spdlog::logger> logger(std::string_view target);

}  // namespace sorrelwick::common
