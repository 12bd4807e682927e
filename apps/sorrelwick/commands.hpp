// SPDX-License-Identifier: MIT
#pragma once

// The subcommands of `sorrelwick` and what they share. Each `add_*_command` registers its
// subcommands on the application; when one of them is parsed, its callback stores the work to
// run in `chosen`, and `main` runs it after parsing and exits with what it returns.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

#include "sorrelwick/dat/legacy_import.hpp"
#include "sorrelwick/dat/motion_kinematics.hpp"
#include "sorrelwick/dat/region.hpp"
#include "sorrelwick/dat/replacing_file.hpp"

namespace sorrelwick::cli {

using Runner = std::function<int()>;

/// The exit statuses: success, a failed operation, and a command line that asks for nothing
/// runnable (an unknown option, a missing or malformed argument, options that exclude each other).
inline constexpr int kSuccess = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsageError = 2;

void add_archive_command(CLI::App& app, Runner& chosen);
void add_dat_command(CLI::App& app, Runner& chosen);
void add_kinematics_command(CLI::App& app, Runner& chosen);
void add_sky_command(CLI::App& app, Runner& chosen);
void add_replay_command(CLI::App& app, Runner& chosen);
void add_snapshot_command(CLI::App& app, Runner& chosen);
void add_view_command(CLI::App& app, Runner& chosen);

/// Prints "sorrelwick: <message>" on stderr as one line (line breaks in the message, such as the
/// field frames of a read error, become "; ") and returns the failure exit code, 1.
int fail(std::string_view message);
/// Prints the message as `fail` does, followed by " (see --help)" as the option parser's own
/// errors are, and returns the usage error exit code, 2.
int usage_error(std::string_view message);

/// Adds `-q,--quiet` to a subcommand that writes files: on success it then prints nothing (no
/// summary line, no progress line); errors are reported as ever.
void add_quiet_flag(CLI::App& command, bool& quiet);

/// "1 record", "2 records": the count and the noun in the number it needs (`many` is the plural).
[[nodiscard]] std::string counted(std::size_t n, std::string_view one, std::string_view many);

/// A record id: decimal, or hexadecimal with a 0x prefix. Nothing when it is not a 32-bit number.
[[nodiscard]] std::optional<std::uint32_t> parse_id(std::string_view text);
/// An inclusive id range "FIRST-LAST" with FIRST <= LAST.
[[nodiscard]] std::optional<dat::IdRange> parse_id_range(std::string_view text);

/// The file an entry is extracted to under a directory: "<namespace>/<ID>.bin", built only from
/// the namespace label and the id. Every byte of the label outside [A-Za-z0-9_.-] (the slash
/// included) becomes '_', and a label of dots only becomes underscores, so that the name can
/// never climb out of, or point elsewhere than, a child of the directory.
[[nodiscard]] std::filesystem::path entry_file_name(std::string_view namespace_label, std::uint32_t id);

/// The most a JSON or asset input file may hold (16 MiB): past that, reading stops with an error
/// naming the file instead of growing without bound (an endless stream like /dev/zero included).
inline constexpr std::size_t kMaxInputBytes = std::size_t{16} << 20;

/// "cannot write to standard output: <reason>" for the errno value (0: the reason is unknown).
[[nodiscard]] std::string standard_output_failure(int error_number);

/// Flushes standard output (both the C++ and the C stream); when `code` is 0 and anything
/// written to it was lost, reports that as one line and returns 1, otherwise returns `code`.
/// Every subcommand's exit goes through this, so no output is silently lost.
int finish_standard_output(int code);

/// Where a command's output goes: standard output for "-"; a device or FIFO (/dev/null) written
/// as it is; otherwise a `dat::ReplacingFile`, so a failure leaves whatever was at the path
/// untouched and no partial file behind (a link is followed, a directory refused). Errors are one
/// line naming the path, or standard output.
class Output {
 public:
  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output();

  [[nodiscard]] std::optional<std::string> open(const std::filesystem::path& path);
  [[nodiscard]] std::optional<std::string> write(std::span<const std::uint8_t> bytes);
  /// Flushes standard output, or puts the new file in place. Without it a new file is dropped.
  [[nodiscard]] std::optional<std::string> finish();

 private:
  std::filesystem::path path_;
  bool to_stdout_ = false;
  std::optional<dat::ReplacingFile> file_;
  int fd_ = -1;
  std::uint64_t offset_ = 0;
};

/// Writes `bytes` to `path` through an `Output`. An error text on failure.
[[nodiscard]] std::optional<std::string> write_output(const std::filesystem::path& path,
                                                      std::span<const std::uint8_t> bytes);

/// A file descriptor closed when it goes out of scope (-1: none).
struct OpenDescriptor {
  explicit OpenDescriptor(int descriptor) : fd(descriptor) {}
  OpenDescriptor(const OpenDescriptor&) = delete;
  OpenDescriptor& operator=(const OpenDescriptor&) = delete;
  ~OpenDescriptor();
  int fd;
};

/// Writes the file `relative` (a name, or directories and a name) below the open directory
/// `root`, making the directories it needs, without following a symbolic link in any component:
/// a link planted where a directory is expected is refused, and whatever is at the file's name (a
/// file, a planted link, a FIFO) is replaced, not written through, so nothing outside `root` is
/// ever written. `fill` writes the new contents to the descriptor it is given (an error text on
/// failure); they go to a `dat::ReplacingFile` in that directory and take the name only once
/// complete, so a failure, Ctrl-C or a kill leaves the earlier file (or none) and no part of the
/// new one; they are not synced one by one (see `sync_beneath`). `shown_root` is `root`'s path
/// for the messages.
[[nodiscard]] std::optional<std::string> write_beneath(int root, const std::filesystem::path& relative,
                                                       const std::filesystem::path& shown_root,
                                                       const std::function<std::optional<std::string>(int fd)>& fill);
/// Puts the files `write_beneath` wrote below `root` on the disk, all at once (`syncfs`): until
/// then a power loss, unlike a kill, may lose them. "cannot write SHOWN_ROOT: reason" on failure.
[[nodiscard]] std::optional<std::string> sync_beneath(int root, const std::filesystem::path& shown_root);
/// Writes all of `bytes` to `fd`; "cannot write SHOWN: reason" on failure.
[[nodiscard]] std::optional<std::string> write_to_fd(int fd, const std::filesystem::path& shown,
                                                     std::span<const std::uint8_t> bytes);

/// Reads the whole file at `path`, or stdin when `path` is "-", refusing more than `max_bytes`.
/// An error text naming the file on failure (a directory included).
[[nodiscard]] tl::expected<std::vector<std::uint8_t>, std::string> read_input(const std::filesystem::path& path,
                                                                             std::size_t max_bytes = kMaxInputBytes);

/// The region record of a data file (a packed asset archive or a legacy data file, told apart by
/// content), or the built-in sample region when `path` is empty. Errors name the file.
[[nodiscard]] tl::expected<dat::Region, std::string> load_region(const std::string& path);

/// The most a JSON description for `kinematics build` may nest (the format itself needs six
/// levels: the root, "tables", a table, "cycles", a cycle and a vector) and the most values of
/// any kind (numbers, strings, arrays, objects...) it may hold: bounds on the time and memory the
/// parse takes whatever the input (about 40 MB at most for the document of 300,000 values, beside
/// the input; a single long string costs up to four times its length while it is read). Past
/// either, the error names the JSON path where the bound was passed.
inline constexpr std::size_t kMaxJsonDepth = 32;
inline constexpr std::size_t kMaxJsonValues = 300'000;

/// The motion kinematics asset described by a JSON document (the format is in
/// `sorrelwick kinematics build --help` and the README). Errors name the JSON path of the value
/// at fault: "$.tables[0].cycles[1].velocity: expected an array of 3 numbers [x, y, z], got 2
/// elements"; a document that does not parse gives "invalid JSON: ..." with line and column.
[[nodiscard]] tl::expected<dat::MotionKinematics, std::string> motion_kinematics_from_json(std::string_view text);

}  // namespace sorrelwick::cli
