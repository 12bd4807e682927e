// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/portal_dat_path.hpp"

#include <cstdlib>
#include <cstring>
#include <span>

#include <sys/stat.h>

#include "sorrelwick/common/utf8.hpp"

#ifndef SORRELWICK_DAT_SOURCE_DIR
#error "SORRELWICK_DAT_SOURCE_DIR must name this library's source directory (set by its CMakeLists.txt)"
#endif

namespace sorrelwick::dat {

namespace {
// stat follows links, as opening the file would.
bool metadata_readable(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}
}  // namespace

std::optional<std::filesystem::path> get_portal_dat_path() {
  // getenv is only read here; the library never sets variables, and hosts that change the
  // environment while other threads read it are on their own, as with any C library.
  if (const char* value = std::getenv(kPortalDatEnvVar); value != nullptr) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(value), std::strlen(value));
    if (!common::utf8::first_error(bytes)) {
      std::filesystem::path path(value);
      if (metadata_readable(path)) return path;
    }
  }
  // The root of the source tree, fixed when the library is built: libs/dat/../../
  const auto fallback = std::filesystem::path(SORRELWICK_DAT_SOURCE_DIR) / "../../" / "dats/portal.dat";
  if (metadata_readable(fallback)) return fallback;
  return std::nullopt;
}

}  // namespace sorrelwick::dat
