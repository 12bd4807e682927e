// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// A file written in full before it takes the place of another: the one way the archive writer
/// and the executable put a new file at a path.
///
/// The new contents go to an unnamed file (O_TMPFILE) in the directory of the file being
/// replaced; `commit` syncs it and moves it into place in one rename, so a reader sees either the
/// old file or the complete new one, and a crash or kill at any point leaves no stray file. Where
/// the file system has no unnamed files, a named stand-in is used instead,
/// "<name>.tmp-<tag>-<pid>-<start>-<n>" beside the target: it is removed when the writer is
/// dropped, and also when SIGINT, SIGTERM or SIGHUP ends the process (unless the program has its
/// own handler for that signal). A stand-in that a kill -9 or a crash left behind is removed by
/// the next writer in that directory (the first `create` there in each process): the name says
/// which process owns it (the pid, the process's start time, and a tag of the boot and the PID
/// namespace), and only stand-ins whose owner is gone, seen from the same boot and namespace,
/// are removed.
///
/// The target is the file a path names: a symbolic link is followed (repeatedly) and the file it
/// points at is replaced, in that file's own directory. A target that exists and is not a regular
/// file (a directory, a device, a FIFO, a socket) is refused, never replaced. A replaced file keeps
/// its permission bits, and its owner and group where the process is allowed to set them.

#include <cstdint>
#include <filesystem>
#include <span>

#include <tl/expected.hpp>

#include "sorrelwick/dat/io_error.hpp"

namespace sorrelwick::dat {

class ReplacingFile {
 public:
  /// Prepares to replace `path`. Errors name the path: "cannot create PATH: reason", or
  /// "PATH is not a regular file" for a target that must not be replaced.
  [[nodiscard]] static tl::expected<ReplacingFile, IoError> create(const std::filesystem::path& path);
  /// Prepares to replace the file `name` (a single name, no '/') in the open directory `dir`,
  /// without following links: whatever is at the name (a file, a symbolic link, a FIFO) is
  /// replaced by the new file at `commit`, and only a directory is refused. A replaced regular
  /// file keeps its mode (and owner). `shown` is the path that messages and `target` give.
  /// `dir` is duplicated, so the caller may close it at once.
  [[nodiscard]] static tl::expected<ReplacingFile, IoError> create_beneath(int dir, const std::filesystem::path& name,
                                                                        const std::filesystem::path& shown);

  ReplacingFile(ReplacingFile&& other) noexcept;
  ReplacingFile& operator=(ReplacingFile&& other) noexcept;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  /// Without a successful `commit`, drops the new file and leaves the target as it was.
  ~ReplacingFile();

  /// The file descriptor of the new file, open for writing (and positioned reads and writes).
  [[nodiscard]] int fd() const noexcept { return fd_; }
  /// The file that will be replaced: the path given, with its symbolic links followed (beneath a
  /// directory: the path shown).
  [[nodiscard]] const std::filesystem::path& target() const noexcept { return target_; }

  /// Writes all of `bytes` at `offset`, retrying interrupted and partial writes.
  [[nodiscard]] tl::expected<void, IoError> write_at(std::span<const std::uint8_t> bytes, std::uint64_t offset);

  /// Lets `commit` move the new file into place without syncing it first: a failure or a kill
  /// still leaves the old file or the whole new one, but after a power loss the new contents may
  /// not have reached the disk. For a caller that writes many files and syncs them all at once
  /// afterwards (one `syncfs`, rather than one `fsync` each).
  void skip_sync() noexcept { sync_ = false; }

  /// Syncs the new file (unless `skip_sync`), gives it the replaced file's mode (and owner), and
  /// moves it into place. The writer is used up whatever happens; on failure the target is as it was.
  [[nodiscard]] tl::expected<void, IoError> commit();

 private:
  ReplacingFile() = default;
  // Opens the new file in the target's directory (`dir_path`, or `dir_`): unnamed where the
  // file system allows, else a named stand-in. The errno of a failure.
  [[nodiscard]] tl::expected<void, int> open_new(const std::filesystem::path& dir_path);
  void discard() noexcept;

  int fd_ = -1;
  int dir_ = -100;                // the directory names are relative to: AT_FDCWD, or one we own
  std::filesystem::path target_;
  std::filesystem::path name_;   // the target, relative to dir_
  std::filesystem::path named_;  // the named stand-in where unnamed files are not available
  int slot_ = -1;                // its place among the names a signal removes
  bool unnamed_ = false;
  bool replaces_existing_ = false;
  bool absent_ = false;  // beneath a directory: nothing was at the name
  bool sync_ = true;
  std::uint32_t mode_ = 0;  // of the replaced file
  std::uint32_t uid_ = 0;
  std::uint32_t gid_ = 0;
};

/// Writes `bytes` as the new contents of `path` through a `ReplacingFile`.
[[nodiscard]] tl::expected<void, IoError> replace_file(const std::filesystem::path& path,
                                                       std::span<const std::uint8_t> bytes);

}  // namespace sorrelwick::dat
