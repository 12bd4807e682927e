// SPDX-License-Identifier: MIT
#include "sorrelwick/common/logging.hpp"

#include <mutex>
#include <string>

#include <spdlog/spdlog.h>

namespace sorrelwick::common {

std::shared_ptr<spdlog::logger> logger(std::string_view target) {
  // spdlog's registry throws on a duplicate name, so get-or-create happens under one lock.
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  std::string name(target);
  if (auto existing = spdlog::get(name)) {
    return existing;
  }
  auto created = std::make_shared<spdlog::logger>(name);
  // Registers it and gives it the registry's global level, so debug records cost nothing until a
  // host lowers the level (and adds a sink).
  spdlog::initialize_logger(created);
  return created;
}

}  // namespace sorrelwick::common
