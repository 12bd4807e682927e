// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/replacing_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace sorrelwick::dat {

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
  std::array<char, kSlotPath> path{};
};

std::array<Slot, kSlots> g_slots;
constexpr std::array<int, 3> kCleanupSignals = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_stand_ins_and_die(int signal_number) {
  for (auto& slot : g_slots) {
    if (slot.ready.load()) ::unlink(slot.path.data());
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
int register_stand_in(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.size() >= kSlotPath) return -1;
  install_cleanup_handlers();
  for (std::size_t i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (g_slots[i].used.compare_exchange_strong(expected, true)) {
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

// A name beside `target` that nothing else uses, for a file about to take its place.
std::filesystem::path stand_in_name(const std::filesystem::path& target) {
  static std::atomic<std::uint64_t> counter{0};
  thread_local std::mt19937_64 rng{std::random_device{}()};
  auto name = target.filename();
  name += fmt::format(".tmp-{}-{}-{:x}", ::getpid(), counter.fetch_add(1), rng() & 0xFFFFFFu);
  return target.parent_path() / name;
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

  const std::filesystem::path dir = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  // Readers open the new file for positioned reads too (the archive writer reads nothing back,
  // but O_TMPFILE needs write access either way).
  file.fd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (file.fd_ >= 0) {
    file.unnamed_ = true;
    return file;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return tl::unexpected(IoError::other(describe(path, "create", errno)));
  }
  // No unnamed files here: a named one, O_EXCL so that nothing already there is written through.
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto name = stand_in_name(target);
    file.fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file.fd_ >= 0) {
      file.named_ = std::move(name);
      file.slot_ = register_stand_in(file.named_);
      return file;
    }
    if (errno != EEXIST && errno != EINTR) break;
  }
  return tl::unexpected(IoError::other(describe(path, "create", errno)));
}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      target_(std::move(other.target_)),
      named_(std::exchange(other.named_, {})),
      slot_(std::exchange(other.slot_, -1)),
      unnamed_(other.unnamed_),
      replaces_existing_(other.replaces_existing_),
      mode_(other.mode_),
      uid_(other.uid_),
      gid_(other.gid_) {}

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = std::exchange(other.fd_, -1);
    target_ = std::move(other.target_);
    named_ = std::exchange(other.named_, {});
    slot_ = std::exchange(other.slot_, -1);
    unnamed_ = other.unnamed_;
    replaces_existing_ = other.replaces_existing_;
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
    ::unlink(named_.c_str());
    named_.clear();
  }
  unregister_stand_in(std::exchange(slot_, -1));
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
  if (::fsync(fd_) != 0) return failed("write", errno);

  if (unnamed_) {
    // Give the finished file a name. Where nothing is at the target yet, that name is the target;
    // otherwise a stand-in beside it, renamed over the target at once.
    const std::string proc_path = fmt::format("/proc/self/fd/{}", fd_);
    const auto link_as = [&](const std::filesystem::path& name) {
      if (::linkat(AT_FDCWD, proc_path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
      int error = errno;
      if (error == ENOENT) {  // no /proc: linking a descriptor directly needs privilege, but try
        if (::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
        error = errno;
      }
      return error;
    };
    if (!replaces_existing_) {
      const int error = link_as(target_);
      if (error == 0) {
        ::close(std::exchange(fd_, -1));
        return {};
      }
      if (error != EEXIST) return failed("create", error);
      // Something appeared at the target meanwhile: replace it as below.
    }
    for (int attempt = 0;; ++attempt) {
      auto name = stand_in_name(target_);
      const int slot = register_stand_in(name);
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
  if (::rename(named_.c_str(), target_.c_str()) != 0) return failed("replace", errno);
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
