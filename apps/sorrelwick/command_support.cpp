// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include <fmt/format.h>

#include "commands.hpp"

namespace sorrelwick::cli {

// Gives the subcommands their shared means of reporting errors, parsing ids and moving bytes.
// Failures travel as an optional text, where nothing means success, or as a `tl::expected`, until
// a command prints them and returns a status. An `Output` is used in the order open, write,
// finish, and a regular file is replaced only by that last step. Files below a directory are
// created by walking the path one component at a time through descriptors, then filled, closed
// and, on failure, removed. Both direct descriptor writers rely on one loop that copes with short
// and interrupted writes.
int fail(std::string_view message) {
  std::string line;
  for (std::size_t i = 0; i < message.size(); ++i) {
    // "bad header\n  at offset 4" comes out as "bad header; at offset 4".
    if (message[i] == '\n') {
      line += "; ";
      while (i + 1 < message.size() && message[i + 1] == ' ') ++i;  // the frames' indent
    } else {
      line += message[i];
    }
  }
  try {
    fmt::print(stderr, "sorrelwick: {}\n", line);
  } catch (const std::exception&) {
    // Nowhere left to say it; the exit status still tells.
  }
  return kFailed;
}

int usage_error(std::string_view message) {
  fail(fmt::format("{} (see --help)", message));
  return kUsageError;
}

void add_quiet_flag(CLI::App& command, bool& quiet) {
  command.add_flag("-q,--quiet", quiet, "Print nothing on success: no summary line, no progress line");
}

// Only 1 takes the singular, so an empty result reads "0 records".
std::string counted(std::size_t n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

// Digits are read by hand, so a sign, a space or trailing text makes the whole id invalid instead
// of being skipped.
std::optional<std::uint32_t> parse_id(std::string_view text) {
  int base = 10;
  // At least one character must follow the prefix. A lone "0x" stays decimal and is refused at the
  // "x".
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // Ten characters are enough for the largest decimal id, 4294967295. The length is taken after
  // the prefix is removed.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    // Checked at each digit, so `value` never exceeds 32 bits before the next multiplication and
    // the 64-bit arithmetic cannot overflow. 4294967296 is refused at its last digit.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<dat::IdRange> parse_id_range(std::string_view text) {
  // Splits at the first dash. In "1-2-3" the rest, "2-3", is then refused by `parse_id`, and "-5"
  // fails on its empty first half; "5-5" is a range of one id.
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
    // Compared as ASCII ranges, so the result does not depend on the locale: "legacy/portal"
    // becomes "legacy_portal".
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-' || c == '.';
    dir += keep ? c : '_';
    only_dots = only_dots && c == '.';
  }
  // As a directory name, "." would mean the root itself and ".." its parent, so they become "_"
  // and "__". An empty label also becomes "_", which keeps the file in a folder of its own.
  if (dir.empty() || only_dots) dir.assign(std::max<std::size_t>(dir.size(), 1), '_');
  return std::filesystem::path(dir) / fmt::format("{:08X}.bin", id);
}

namespace {

std::string os_reason(int error_number) { return error_number != 0 ? std::strerror(error_number) : "write error"; }

// Writes all of `bytes` to `fd`; the errno of the failure, or 0.
int write_all(int fd, std::span<const std::uint8_t> bytes) {
  // `write` may take fewer bytes than offered, so the span shrinks by what was accepted until
  // nothing is left.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // No progress and no errno would otherwise repeat forever, so it is reported as an I/O error.
    if (n == 0) return EIO;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

std::string standard_output_failure(int error_number) {
  return fmt::format("cannot write to standard output: {}", os_reason(error_number));
}

int finish_standard_output(int code) {
  // A command that failed has said why; a lost output is then not worth a second line.
  if (code != 0) return code;
  // Cleared first because a failed flush need not set errno, and a stale value would put a wrong
  // reason in the message.
  errno = 0;
  const bool stream_ok = static_cast<bool>(std::cout.flush());
  int error_number = errno;
  errno = 0;
  // `ferror` catches a write that failed earlier, when the final flush may have nothing left to do
  // and succeed.
  const bool file_ok = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  if (errno != 0) error_number = errno;
  if (stream_ok && file_ok) return code;
  return fail(standard_output_failure(error_number));
}

OpenDescriptor::~OpenDescriptor() {
  if (fd >= 0) ::close(fd);
}

// Closes a device or FIFO that was never finished; `finish` sets `fd_` to -1 once it has taken
// over the close.
Output::~Output() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> Output::open(const std::filesystem::path& path) {
  path_ = path;
  if (path == "-") {
    to_stdout_ = true;
    return std::nullopt;
  }
  // A device or a FIFO is written to as it is (`-o /dev/null`); everything else is replaced
  // only once the new contents are complete, and a directory is refused.
  struct stat st {};
  // `stat` follows links, so a link to a device counts as the device. A missing path and a
  // directory both go on to `ReplacingFile::create`.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    // Neither O_CREAT nor O_TRUNC is wanted for an existing node, and O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) return fmt::format("cannot open {}: {}", path.string(), std::strerror(errno));
    return std::nullopt;
  }
  auto file = dat::ReplacingFile::create(path);
  if (!file) return file.error().to_string();
  file_.emplace(std::move(*file));
  return std::nullopt;
}

std::optional<std::string> Output::write(std::span<const std::uint8_t> bytes) {
  if (to_stdout_) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) return standard_output_failure(errno);
    return std::nullopt;
  }
  if (file_) {
    if (auto r = file_->write_at(bytes, offset_); !r) return r.error().to_string();
    // Advanced only after a successful write: pieces of 100 and 50 bytes go to offsets 0 and 100.
    offset_ += bytes.size();
    return std::nullopt;
  }
  if (const int error_number = write_all(fd_, bytes); error_number != 0) {
    return fmt::format("cannot write {}: {}", path_.string(), std::strerror(error_number));
  }
  return std::nullopt;
}

std::optional<std::string> Output::finish() {
  if (to_stdout_) {
    // `fwrite` may have done no more than fill the buffer, so a full disk or closed pipe can first
    // show up here.
    if (std::fflush(stdout) != 0) return standard_output_failure(errno);
    return std::nullopt;
  }
  if (file_) {
    auto r = file_->commit();
    file_.reset();
    if (!r) return r.error().to_string();
    return std::nullopt;
  }
  // Cleared before closing, so the destructor cannot close the same number again, even when
  // `close` reports an error.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) return fmt::format("cannot write {}: {}", path_.string(), std::strerror(errno));
  return std::nullopt;
}

std::optional<std::string> write_output(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  Output out;
  if (auto error = out.open(path)) return error;
  if (auto error = out.write(bytes)) return error;
  return out.finish();
}

namespace {

// Opens (making it where needed) the directory that will hold `relative` below `root`, without
// following a symbolic link in any component. The directory's descriptor (`root` itself, or one
// the caller closes), or an error text.
tl::expected<int, std::string> open_parent_beneath(int root, const std::filesystem::path& relative,
                                                   const std::filesystem::path& shown_root) {
  std::filesystem::path shown = shown_root;
  int dir = root;
  const auto close_dir = [&] {
    if (dir != root) ::close(std::exchange(dir, root));
  };
  const auto refuse = [&](const std::filesystem::path& at, int error_number) {
    close_dir();
    if (error_number == ELOOP || error_number == ENOTDIR) {
      return tl::unexpected(
          fmt::format("cannot create {}: {} is a symbolic link or not a directory, and is not followed",
                      (shown_root / relative).string(), at.string()));
    }
    return tl::unexpected(fmt::format("cannot create {}: {}", at.string(), std::strerror(error_number)));
  };
  for (const auto& part : relative.parent_path()) {
    shown /= part;
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = ::openat(dir, part.c_str(), kFlags);
    if (next < 0 && errno == ENOENT) {
      if (::mkdirat(dir, part.c_str(), 0777) != 0 && errno != EEXIST) return refuse(shown, errno);
      next = ::openat(dir, part.c_str(), kFlags);
    }
    if (next < 0) return refuse(shown, errno);
    close_dir();
    dir = next;
  }
  return dir;
}

}  // namespace

std::optional<std::string> write_beneath(int root, const std::filesystem::path& relative,
                                         const std::filesystem::path& shown_root,
                                         const std::function<std::optional<std::string>(int fd)>& fill) {
  const auto dir = open_parent_beneath(root, relative, shown_root);
  if (!dir) return dir.error();
  const OpenDescriptor parent(*dir != root ? *dir : -1);
  // Through a replacing file: the new contents take the name only once complete, so a failure
  // or a kill leaves the file an earlier extraction wrote, or none, never a part of one.
  auto file = dat::ReplacingFile::create_beneath(*dir, relative.filename(), shown_root / relative);
  if (!file) return file.error().to_string();
  // One sync of them all at the end (`sync_beneath`), not one per file: an extraction of many
  // small records would otherwise wait on the disk for each.
  file->skip_sync();
  if (auto error = fill(file->fd())) return error;  // the new file is dropped with `file`
  if (auto committed = file->commit(); !committed) return committed.error().to_string();
  return std::nullopt;
}

std::optional<std::string> sync_beneath(int root, const std::filesystem::path& shown_root) {
  if (::syncfs(root) != 0) return fmt::format("cannot write {}: {}", shown_root.string(), std::strerror(errno));
  return std::nullopt;
}

std::optional<std::string> write_to_fd(int fd, const std::filesystem::path& shown, std::span<const std::uint8_t> bytes) {
  if (const int error_number = write_all(fd, bytes); error_number != 0) {
    return fmt::format("cannot write {}: {}", shown.string(), std::strerror(error_number));
  }
  return std::nullopt;
}

tl::expected<std::vector<std::uint8_t>, std::string> read_input(const std::filesystem::path& path,
                                                                std::size_t max_bytes) {
  const bool from_stdin = path == "-";
  const std::string shown = from_stdin ? std::string("standard input") : path.string();
  const int fd = from_stdin ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return tl::unexpected(fmt::format("cannot open {}: {}", shown, std::strerror(errno)));
  std::vector<std::uint8_t> bytes;
  // A file says how much it holds: one allocation of that size (up to the limit), instead of a
  // buffer that doubles and, for a moment, is held twice.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    bytes.reserve(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), max_bytes));
  }
  std::optional<std::string> error;
  std::array<std::uint8_t, 65536> piece{};
  for (;;) {
    const ssize_t n = ::read(fd, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = fmt::format("cannot read {}: {}", shown, std::strerror(errno));
      break;
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) > max_bytes) {
      error = fmt::format("{} is larger than the {} MiB an input file may hold", shown, max_bytes >> 20);
      break;
    }
    bytes.insert(bytes.end(), piece.begin(), piece.begin() + n);
  }
  if (!from_stdin) ::close(fd);
  if (error) return tl::unexpected(std::move(*error));
  return bytes;
}

}  // namespace sorrelwick::cli
