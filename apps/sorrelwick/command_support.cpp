#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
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
  return kFailed;
}

int usage_error(std::string_view message) {
  fail(message);
  return kUsageError;
}

bool starts_with_archive_magic(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<char, 4> magic{};
  if (!in.read(magic.data(), magic.size())) return false;
  return magic == std::array<char, 4>{'S', 'W', 'A', '\0'};
}

std::string counted(std::size_t n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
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

std::optional<std::string> write_output_replacing(const std::filesystem::path& path,
                                                  std::span<const std::uint8_t> bytes) {
  if (path == "-") return write_output(path, bytes);
  // A unique name beside the target, so the rename stays on one file system. O_EXCL: never
  // write through a file (or link) that is already there.
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = path;
    temporary += fmt::format(".tmp-{}-{}", ::getpid(), counter.fetch_add(1));
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST && errno != EINTR) break;
  }
  if (fd < 0) return fmt::format("cannot create {}: {}", temporary.string(), std::strerror(errno));

  const auto abandon = [&](std::string message) {
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    return std::optional<std::string>(std::move(message));
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return abandon(fmt::format("cannot write {}: {}", path.string(), std::strerror(n < 0 ? errno : EIO)));
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return abandon(fmt::format("cannot write {}: {}", path.string(), std::strerror(errno)));
  const int closed = ::close(std::exchange(fd, -1));
  if (closed != 0) return abandon(fmt::format("cannot write {}: {}", path.string(), std::strerror(errno)));
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    return abandon(fmt::format("cannot replace {}: {}", path.string(), std::strerror(errno)));
  }
  return std::nullopt;
}

tl::expected<std::vector<std::uint8_t>, std::string> read_input(const std::filesystem::path& path) {
  if (path == "-") {
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    if (std::cin.bad()) return tl::unexpected(std::string("cannot read stdin"));
    return bytes;
  }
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
