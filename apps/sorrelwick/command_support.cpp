#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "commands.hpp"

namespace sorrelwick::cli {

int fail(std::string_view message) {
  std::string line;
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (message[i] == '\n') {
      line += "; ";
      while (i + 1 < message.size() && message[i + 1] == ' ') ++i;  // the frames' indent
    } else {
      line += message[i];
    }
  }
  fmt::print(stderr, "sorrelwick: {}\n", line);
  return 1;
}

std::optional<std::uint32_t> parse_id(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<dat::IdRange> parse_id_range(std::string_view text) {
  const auto dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto first = parse_id(text.substr(0, dash));
  const auto last = parse_id(text.substr(dash + 1));
  if (!first || !last || *first > *last) return std::nullopt;
  return dat::IdRange{*first, *last};
}

std::filesystem::path entry_file_name(std::string_view namespace_label, std::uint32_t id) {
  std::string dir;
  bool only_dots = true;
  for (char c : namespace_label) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-' || c == '.';
    dir += keep ? c : '_';
    only_dots = only_dots && c == '.';
  }
  if (dir.empty() || only_dots) dir.assign(std::max<std::size_t>(dir.size(), 1), '_');
  return std::filesystem::path(dir) / fmt::format("{:08X}.bin", id);
}

std::optional<std::string> write_output(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  if (path == "-") {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
      return fmt::format("cannot write to stdout: {}", std::strerror(errno));
    }
    return std::nullopt;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    return fmt::format("cannot create {}: {}", path.string(), std::strerror(errno));
  }
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    return fmt::format("cannot write {}: {}", path.string(), std::strerror(errno));
  }
  return std::nullopt;
}

tl::expected<std::vector<std::uint8_t>, std::string> read_input(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return tl::unexpected(fmt::format("cannot open {}: {}", path.string(), std::strerror(errno)));
  }
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    return tl::unexpected(fmt::format("cannot read {}", path.string()));
  }
  return bytes;
}

}  // namespace sorrelwick::cli
