// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/replacing_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace sorrelwick::dat {

static_assert(AT_FDCWD == -100, "ReplacingFile::dir_ starts as AT_FDCWD");

namespace {

// ---- Named stand-ins removed on a signal -------------------------------------------------------
//
// Only used where unnamed files are not available (and for the instant between linking a
// finished unnamed file under a name and renaming it over the target). The handler may only call
// async-signal-safe functions, so the names live in fixed slots, claimed and released atomically.

constexpr std::size_t kSlots = 64;
constexpr std::size_t kSlotPath = 4096;

struct Slot {
  std::atomic<bool> used{false};
  std::atomic<bool> ready{false};
  int dir = AT_FDCWD;  // the name is relative to this directory
  std::array<char, kSlotPath> path{};
};

std::array<Slot, kSlots> g_slots;
constexpr std::array<int, 3> kCleanupSignals = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_stand_ins_and_die(int signal_number) {
  for (auto& slot : g_slots) {
    if (slot.ready.load()) ::unlinkat(slot.dir, slot.path.data(), 0);
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void install_cleanup_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int signal_number : kCleanupSignals) {
      struct sigaction current {};
      if (::sigaction(signal_number, nullptr, &current) != 0) continue;
      // A program that handles (or ignores) the signal itself keeps its own choice.
      if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction ours {};
      ours.sa_handler = remove_stand_ins_and_die;
      sigemptyset(&ours.sa_mask);
      ::sigaction(signal_number, &ours, nullptr);
    }
  });
}

// Registers `path` for removal on a signal; -1 when every slot is taken or the path is too long
// (the file is then still removed by its owner, just not on a signal).
int register_stand_in(int dir, const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.size() >= kSlotPath) return -1;
  install_cleanup_handlers();
  for (std::size_t i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (g_slots[i].used.compare_exchange_strong(expected, true)) {
      g_slots[i].dir = dir;
      std::memcpy(g_slots[i].path.data(), text.c_str(), text.size() + 1);
      g_slots[i].ready.store(true);
      return static_cast<int>(i);
    }
  }
  return -1;
}

void unregister_stand_in(int slot) {
  if (slot < 0) return;
  g_slots[static_cast<std::size_t>(slot)].ready.store(false);
  g_slots[static_cast<std::size_t>(slot)].used.store(false);
}

std::string describe(const std::filesystem::path& path, std::string_view action, int error_number) {
  return fmt::format("cannot {} {}: {}", action, path.string(), std::strerror(error_number));
}

// ---- Stand-in names, and the removal of those a killed process left --------------------------
//
// A named stand-in is "<target's name>.tmp-<tag>-<pid>-<start>-<n>": the tag (eight hex digits)
// hashes this boot's id and the process's PID namespace, and <start> is the owning process's
// start time in clock ticks since boot. A process is the owner of a stand-in exactly when, seen
// from the same boot and namespace, its pid and start time are the name's: so a stand-in whose
// tag is ours and whose pid is gone, or now names a process started at another time, was left by
// a process that ended without removing it (a kill -9, a crash) and can be removed safely. One
// with another tag (another boot, machine or container sharing the directory) is never touched.

struct ProcessIdentity {
  std::uint32_t tag = 0;
  std::uint64_t start = 0;
};

std::uint32_t fnv1a(std::string_view text, std::uint32_t hash = 2166136261u) {
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

std::string read_small_file(const char* path) {
  std::string text;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || text.size() > 8192) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// Field 22 of /proc/<pid>/stat, the process's start time; nullopt when there is no such process
// (or no /proc). The command name (field 2) may hold spaces and parentheses: count from the last ')'.
std::optional<std::uint64_t> process_start(const std::string& stat_path) {
  const std::string stat = read_small_file(stat_path.c_str());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::size_t at = close + 1;
  for (int field = 3; field <= 22; ++field) {
    at = stat.find_first_not_of(' ', at);
    if (at == std::string::npos) return std::nullopt;
    const auto end = std::min(stat.find(' ', at), stat.size());
    if (field == 22) {
      std::uint64_t value = 0;
      const auto [ptr, ec] = std::from_chars(stat.data() + at, stat.data() + end, value);
      if (ec != std::errc()) return std::nullopt;
      return value;
    }
    at = end;
  }
  return std::nullopt;
}

const ProcessIdentity& own_identity() {
  static const ProcessIdentity identity = [] {
    ProcessIdentity id;
    char ns[256] = {};
    const ssize_t n = ::readlink("/proc/self/ns/pid", ns, sizeof ns - 1);
    id.tag = fnv1a(std::string_view(ns, n > 0 ? static_cast<std::size_t>(n) : 0),
                   fnv1a(read_small_file("/proc/sys/kernel/random/boot_id")));
    id.start = process_start(fmt::format("/proc/{}/stat", ::getpid())).value_or(0);
    return id;
  }();
  return identity;
}

// A name beside `target` (a path, or a name within a directory) that nothing else uses, for a
// file about to take its place.
std::filesystem::path stand_in_name(const std::filesystem::path& target) {
  static std::atomic<std::uint64_t> counter{0};
  const auto& me = own_identity();
  auto name = target.filename();
  name += fmt::format(".tmp-{:08x}-{}-{}-{}", me.tag, ::getpid(), me.start, counter.fetch_add(1));
  return target.parent_path() / name;
}

// Whether `name` is a stand-in that a process of this boot and namespace, now gone, left behind.
bool is_stale_stand_in(std::string_view name) {
  const auto at = name.rfind(".tmp-");
  if (at == std::string_view::npos) return false;
  std::string_view rest = name.substr(at + 5);
  std::array<std::uint64_t, 4> fields{};  // tag, pid, start, counter
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto end = i + 1 < fields.size() ? rest.find('-') : rest.size();
    if (end == std::string_view::npos || end == 0) return false;
    const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + end, fields[i], i == 0 ? 16 : 10);
    if (ec != std::errc() || ptr != rest.data() + end) return false;
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  const auto& me = own_identity();
  if (fields[0] != me.tag || me.start == 0) return false;  // another boot or namespace, or no /proc
  const auto pid = static_cast<pid_t>(fields[1]);
  if (pid <= 0 || static_cast<std::uint64_t>(pid) != fields[1]) return false;
  if (pid == ::getpid()) return false;  // ours: removed by their writers
  const auto start = process_start(fmt::format("/proc/{}/stat", pid));
  return !start || *start != fields[2];
}

// Removes the stale stand-ins in the directory `dir` (a descriptor; AT_FDCWD with `path`),
// once per directory and process: a writer cleans up after the killed writers before it.
void remove_stale_stand_ins(int dir, const std::filesystem::path& path) {
  static std::mutex mutex;
  static std::set<std::pair<dev_t, ino_t>> swept;
  struct stat st {};
  if ((dir == AT_FDCWD ? ::stat(path.c_str(), &st) : ::fstat(dir, &st)) != 0) return;
  {
    const std::lock_guard lock(mutex);
    if (!swept.emplace(st.st_dev, st.st_ino).second) return;
  }
  const int fd = dir == AT_FDCWD ? ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                 : ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name.find(".tmp-") == std::string_view::npos || !is_stale_stand_in(name)) continue;
    struct stat file {};
    if (::fstatat(fd, entry->d_name, &file, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(file.st_mode)) {
      ::unlinkat(fd, entry->d_name, 0);
    }
  }
  ::closedir(listing);  // closes fd
}

}  // namespace

tl::expected<ReplacingFile, IoError> ReplacingFile::create(const std::filesystem::path& path) {
  ReplacingFile file;
  // Follow symbolic links to the file they name, as `cp` does; replace that file in its own
  // directory.
  std::filesystem::path target = path;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) {
      if (errno != ENOENT) return tl::unexpected(IoError::other(describe(path, "create", errno)));
      break;  // a new file
    }
    if (S_ISLNK(st.st_mode)) {
      if (hops == 40) return tl::unexpected(IoError::other(describe(path, "create", ELOOP)));
      std::error_code ec;
      const auto link = std::filesystem::read_symlink(target, ec);
      if (ec) return tl::unexpected(IoError::other(describe(path, "create", ec.value())));
      target = link.is_absolute() ? link : target.parent_path() / link;
      continue;
    }
    if (!S_ISREG(st.st_mode)) {
      return tl::unexpected(IoError::other(
          fmt::format("cannot write {}: {} not a regular file, and is left as it is", path.string(),
                      target == path ? "it is" : fmt::format("{} is", target.string()))));
    }
    file.replaces_existing_ = true;
    file.mode_ = st.st_mode & 07777;
    file.uid_ = st.st_uid;
    file.gid_ = st.st_gid;
    break;
  }
  file.target_ = target;
  file.name_ = target;
  if (auto opened = file.open_new(target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path());
      !opened) {
    return tl::unexpected(IoError::other(describe(path, "create", opened.error())));
  }
  return file;
}

tl::expected<ReplacingFile, IoError> ReplacingFile::create_beneath(int dir, const std::filesystem::path& name,
                                                                   const std::filesystem::path& shown) {
  ReplacingFile file;
  file.target_ = shown;
  file.name_ = name;
  file.dir_ = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
  if (file.dir_ < 0) return tl::unexpected(IoError::other(describe(shown, "create", errno)));
  // What is at the name is looked at, not through: a link there is replaced by the new file.
  struct stat st {};
  if (::fstatat(file.dir_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode)) return tl::unexpected(IoError::other(describe(shown, "create", EISDIR)));
    if (S_ISREG(st.st_mode)) {
      file.replaces_existing_ = true;
      file.mode_ = st.st_mode & 07777;
      file.uid_ = st.st_uid;
      file.gid_ = st.st_gid;
    }
  } else if (errno == ENOENT) {
    file.absent_ = true;
  } else {
    return tl::unexpected(IoError::other(describe(shown, "create", errno)));
  }
  if (auto opened = file.open_new({}); !opened) {
    return tl::unexpected(IoError::other(describe(shown, "create", opened.error())));
  }
  return file;
}

tl::expected<void, int> ReplacingFile::open_new(const std::filesystem::path& dir_path) {
  remove_stale_stand_ins(dir_, dir_path);
  // Readers open the new file for positioned reads too (the archive writer reads nothing back,
  // but O_TMPFILE needs write access either way).
  constexpr int kUnnamed = O_TMPFILE | O_RDWR | O_CLOEXEC;
  fd_ = dir_ == AT_FDCWD ? ::open(dir_path.c_str(), kUnnamed, 0666) : ::openat(dir_, ".", kUnnamed, 0666);
  if (fd_ >= 0) {
    unnamed_ = true;
    return {};
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return tl::unexpected(errno);
  // No unnamed files here: a named one, O_EXCL so that nothing already there is written through.
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto name = stand_in_name(name_);
    fd_ = ::openat(dir_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      named_ = std::move(name);
      slot_ = register_stand_in(dir_, named_);
      return {};
    }
    if (errno != EEXIST && errno != EINTR) break;
  }
  return tl::unexpected(errno);
}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      dir_(std::exchange(other.dir_, AT_FDCWD)),
      target_(std::move(other.target_)),
      name_(std::move(other.name_)),
      named_(std::exchange(other.named_, {})),
      slot_(std::exchange(other.slot_, -1)),
      unnamed_(other.unnamed_),
      replaces_existing_(other.replaces_existing_),
      absent_(other.absent_),
      sync_(other.sync_),
      mode_(other.mode_),
      uid_(other.uid_),
      gid_(other.gid_) {}

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = std::exchange(other.fd_, -1);
    dir_ = std::exchange(other.dir_, AT_FDCWD);
    target_ = std::move(other.target_);
    name_ = std::move(other.name_);
    named_ = std::exchange(other.named_, {});
    slot_ = std::exchange(other.slot_, -1);
    unnamed_ = other.unnamed_;
    replaces_existing_ = other.replaces_existing_;
    absent_ = other.absent_;
    sync_ = other.sync_;
    mode_ = other.mode_;
    uid_ = other.uid_;
    gid_ = other.gid_;
  }
  return *this;
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!named_.empty()) {
    ::unlinkat(dir_, named_.c_str(), 0);
    named_.clear();
  }
  unregister_stand_in(std::exchange(slot_, -1));
  if (dir_ != AT_FDCWD) ::close(std::exchange(dir_, AT_FDCWD));
}

tl::expected<void, IoError> ReplacingFile::write_at(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(IoError::other(describe(target_, "write", errno)));
    }
    if (n == 0) return tl::unexpected(IoError::write_zero());
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return {};
}

tl::expected<void, IoError> ReplacingFile::commit() {
  const auto failed = [this](std::string_view action, int error_number) {
    const auto error = IoError::other(describe(target_, action, error_number));
    discard();
    return tl::unexpected(error);
  };
  if (fd_ < 0) return failed("write", EBADF);
  if (replaces_existing_) {
    // The owner first: changing it may clear the set-id bits that the mode then restores. Only
    // a privileged process may give a file away, so a refusal leaves the new file ours.
    if (::fchown(fd_, uid_, gid_) != 0 && ::fchown(fd_, static_cast<uid_t>(-1), gid_) != 0) {
      // keep the process's own owner and group
    }
    if (::fchmod(fd_, static_cast<mode_t>(mode_)) != 0) return failed("write", errno);
  }
  if (sync_ && ::fsync(fd_) != 0) return failed("write", errno);

  if (unnamed_) {
    // Give the finished file a name. Where nothing is at the target yet, that name is the target;
    // otherwise a stand-in beside it, renamed over the target at once.
    const std::string proc_path = fmt::format("/proc/self/fd/{}", fd_);
    const auto link_as = [&](const std::filesystem::path& name) {
      if (::linkat(AT_FDCWD, proc_path.c_str(), dir_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
      int error = errno;
      if (error == ENOENT) {  // no /proc: linking a descriptor directly needs privilege, but try
        if (::linkat(fd_, "", dir_, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
        error = errno;
      }
      return error;
    };
    // Beneath a directory, whatever is at the name (a link, a FIFO) is replaced by a rename,
    // never written through; a link to a free name (linkat never follows it) is tried only when
    // nothing was there.
    if (!replaces_existing_ && (dir_ == AT_FDCWD || absent_)) {
      const int error = link_as(name_);
      if (error == 0) {
        ::close(std::exchange(fd_, -1));
        return {};
      }
      if (error != EEXIST) return failed("create", error);
      // Something appeared at the target meanwhile: replace it as below.
    }
    for (int attempt = 0;; ++attempt) {
      auto name = stand_in_name(name_);
      const int slot = register_stand_in(dir_, name);
      const int error = link_as(name);
      if (error == 0) {
        named_ = std::move(name);
        slot_ = slot;
        break;
      }
      unregister_stand_in(slot);
      if (error != EEXIST || attempt == 100) return failed("create", error);
    }
  }
  if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) return failed("write", errno);
  if (::renameat(dir_, named_.c_str(), dir_, name_.c_str()) != 0) return failed("replace", errno);
  named_.clear();
  unregister_stand_in(std::exchange(slot_, -1));
  return {};
}

tl::expected<void, IoError> replace_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  auto file = ReplacingFile::create(path);
  if (!file) return tl::unexpected(std::move(file.error()));
  if (auto r = file->write_at(bytes, 0); !r) return r;
  return file->commit();
}

}  // namespace sorrelwick::dat
