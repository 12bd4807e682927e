#pragma once

// Small helpers shared by the scenario files.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "sorrelwick/scenarios/scenario.hpp"

namespace sorrelwick::scenarios::support {

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  Check::that(static_cast<bool>(in), fmt::format("cannot open {}", path.string()));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  Check::that(static_cast<bool>(out), fmt::format("cannot write {}", path.string()));
}

/// Fails unless `result` holds an error whose display text is exactly `text`.
template <typename T, typename E>
void expect_error(const tl::expected<T, E>& result, std::string_view text, std::string_view what) {
  if (result) {
    Check::fail(fmt::format("{}: expected the error \"{}\", but it succeeded", what, text));
  }
  Check::equal(result.error().to_string(), std::string(text), what);
}

/// Returns the value, or fails with the error's text.
template <typename T, typename E>
T expect_ok(tl::expected<T, E> result, std::string_view what) {
  if (!result) {
    Check::fail(fmt::format("{}: {}", what, result.error().to_string()));
  }
  if constexpr (!std::is_void_v<T>) {
    return std::move(*result);
  }
}

}  // namespace sorrelwick::scenarios::support
