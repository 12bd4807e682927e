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

/// Prints "sorrelwick: <message>" on stderr as one line (line breaks in the message, such as the
/// field frames of a read error, become "; ") and returns the failure exit code, 1.
int fail(std::string_view message);
/// Prints the message as `fail` does and returns the usage error exit code, 2.
int usage_error(std::string_view message);

/// Whether the file at `path` starts with the packed archive's magic "SWA\0" (false when it
/// cannot be read).
[[nodiscard]] bool starts_with_archive_magic(const std::filesystem::path& path);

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

/// Writes `bytes` to `path`, or to stdout when `path` is "-". An error text on failure.
[[nodiscard]] std::optional<std::string> write_output(const std::filesystem::path& path,
                                                      std::span<const std::uint8_t> bytes);

/// Writes `bytes` to a new file beside `path` and renames it over `path` once it is complete, so
/// a failure leaves whatever was at `path` untouched and no partial file behind. Writes to stdout
/// when `path` is "-". An error text on failure.
[[nodiscard]] std::optional<std::string> write_output_replacing(const std::filesystem::path& path,
                                                                std::span<const std::uint8_t> bytes);

/// Reads the whole file at `path`, or stdin when `path` is "-". An error text on failure.
[[nodiscard]] tl::expected<std::vector<std::uint8_t>, std::string> read_input(const std::filesystem::path& path);

/// The motion kinematics asset described by a JSON document (the format is in
/// `sorrelwick kinematics build --help` and the README). Errors name the JSON path of the value
/// at fault: "$.tables[0].cycles[1].velocity: expected an array of 3 numbers [x, y, z], got 2
/// elements"; a document that does not parse gives "invalid JSON: ..." with line and column.
[[nodiscard]] tl::expected<dat::MotionKinematics, std::string> motion_kinematics_from_json(std::string_view text);

}  // namespace sorrelwick::cli
