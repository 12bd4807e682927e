// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Snapshots: the whole state of a world written to bytes and read back into an equal world.
///
/// A snapshot carries everything a world holds that a host could observe later: every stored
/// object with all its fields, the player, the spatial scene (bodies, static geometry, cells and
/// portals), the liveness marks and deadlines, fellowship, trade, vendor, open containers and the
/// clock. It does not carry the reference tables: it records their identity (a digest of their
/// contents, or "synthetic"), and restoring over other tables is refused. The layout is in
/// docs/snapshot-format.md.
///
/// Exactness: for a world W and any later sequence of calls, `restore(save(W))` followed by those
/// calls gives the same events, views and further snapshots, byte for byte, as W itself. The bytes
/// depend only on the world's state (never on hash-map order or the compiler). Under the host-set
/// clock they are the same every time; under the wall or anchored clocks the instants stored in
/// bodies are written relative to the moment of the save, and a restored world measures them from
/// the moment of its restore.
///
/// Errors: reading a snapshot never crashes and never returns a partial world; every failure is a
/// `SnapshotError` whose text is one line (naming the file when one was read).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <tl/expected.hpp>

#include "sorrelwick/common/digest.hpp"
#include "sorrelwick/common/error_variant.hpp"
#include "sorrelwick/dat/io_error.hpp"

namespace sorrelwick::world {
namespace bootstrap {
struct WorldBootstrap;
}  // namespace bootstrap
namespace state {
class WorldState;
}  // namespace state
}  // namespace sorrelwick::world

namespace sorrelwick::world::snapshot {

/// The format version this build writes, and the newest it reads.
inline constexpr std::uint16_t kFormatVersion = 1;

/// Where a snapshot stands in a recorded session: taken after applying lines 1 to `line`, whose
/// bytes have the digest `lines_digest` (see `SessionDigest`).
struct SessionMark {
  std::uint64_t line = 0;
  common::Digest128 lines_digest{};

  friend bool operator==(const SessionMark&, const SessionMark&) = default;
};

/// The digest a session mark records: each line's text as read (without its line break), followed
/// by one '\n', for lines 1 to N.
class SessionDigest {
 public:
  void add_line(std::string_view text) noexcept {
    stream_.update(text);
    stream_.update(std::string_view("\n"));
  }
  /// The same for a line whose '\n' is already at its end (one update instead of two).
  void add_line_with_break(std::string_view text_and_break) noexcept { stream_.update(text_and_break); }
  [[nodiscard]] common::Digest128 digest() const noexcept { return stream_.digest(); }

 private:
  common::DigestStream stream_;
};

/// Which reference tables a world runs on: the synthetic ones, or tables with this digest.
struct TablesIdentity {
  bool synthetic = true;
  common::Digest128 digest{};

  /// "synthetic", or "tables " and the digest's 32 hex digits.
  [[nodiscard]] std::string to_string() const;
  friend bool operator==(const TablesIdentity&, const TablesIdentity&) = default;
};

/// The identity of the tables `world` holds (the skill, spell, experience and motion tables and
/// the emote catalogue).
[[nodiscard]] TablesIdentity tables_identity(const state::WorldState& world);

/// The clock a snapshot was taken under.
enum class SnapshotClock : std::uint8_t { Wall, Anchored, HostSet };
/// "wall", "anchored", "host-set".
[[nodiscard]] std::string_view to_string(SnapshotClock clock) noexcept;

/// What a snapshot holds, from its header (nothing is decompressed to learn it).
struct SnapshotInfo {
  std::uint16_t version = 0;
  TablesIdentity tables;
  SnapshotClock clock = SnapshotClock::Wall;
  /// The clock's value when saved (host-set or anchored); nothing under the wall clock.
  std::optional<double> clock_value;
  std::optional<SessionMark> session;
  std::uint64_t entities = 0;
  std::uint64_t bodies = 0;
  std::uint64_t payload_bytes = 0;  ///< the records, before compression
  std::uint64_t stored_bytes = 0;   ///< the compressed frame
  std::uint64_t total_bytes = 0;    ///< header and frame
};

/// The payload of each `SnapshotError` kind; each comment gives the display text.
namespace snapshot_error {
/// "cannot {operation}: {error}", e.g. "cannot open: No such file or directory (os error 2)"
/// (reading, after the file's name); without an operation the error's own text, which names the
/// file ("cannot create PATH: Permission denied", writing).
struct Io {
  std::string operation;
  dat::IoError error;
};
/// "not a snapshot (it does not start with the snapshot magic)".
struct NotASnapshot {};
/// "snapshot format version {version} is newer than this build reads (up to version {supported})".
struct NewerVersion {
  std::uint16_t version = 0;
  std::uint16_t supported = kFormatVersion;
};
/// "truncated snapshot: {present} of {needed} bytes".
struct Truncated {
  std::uint64_t needed = 0;
  std::uint64_t present = 0;
};
/// "damaged snapshot: {what}" for damage found in the header or the frame ("the header's check
/// does not match", "the payload's checksum does not match", "{n} bytes after the payload").
struct Damaged {
  std::string what;
};
/// "damaged snapshot: record {record} at payload offset {offset}: {reason}" for a payload that
/// decompressed but does not decode.
struct BadRecord {
  std::string record;
  std::uint64_t offset = 0;
  std::string reason;
};
/// "snapshot taken over other tables: it needs {snapshot}, the world has {world}".
struct OtherTables {
  TablesIdentity snapshot;
  TablesIdentity world;
};
}  // namespace snapshot_error

/// Why a snapshot could not be written or read: a kind with its payload, and the file it concerns
/// when one was read or written.
class SnapshotError
    : public common::ErrorVariant<SnapshotError, snapshot_error::Io, snapshot_error::NotASnapshot,
                                  snapshot_error::NewerVersion, snapshot_error::Truncated, snapshot_error::Damaged,
                                  snapshot_error::BadRecord, snapshot_error::OtherTables> {
 public:
  /// In the same order as the alternatives of `Variant`.
  enum class Kind { Io, NotASnapshot, NewerVersion, Truncated, Damaged, BadRecord, OtherTables };
  using ErrorVariant::ErrorVariant;

  /// The file concerned, if any.
  [[nodiscard]] const std::optional<std::string>& file() const noexcept { return file_; }
  /// The same error, naming `file`.
  [[nodiscard]] SnapshotError with_file(std::string file) && {
    file_ = std::move(file);
    return std::move(*this);
  }
  /// The kind's text (see the payload types), after "{file}: " when a file is named and the
  /// text does not name it already (a write's).
  [[nodiscard]] std::string to_string() const;
  /// The kind's text alone.
  [[nodiscard]] std::string reason() const;

 private:
  std::optional<std::string> file_;
};

template <typename T>
using SnapshotResult = tl::expected<T, SnapshotError>;

struct SaveOptions {
  /// The session position to record (see `SessionMark`); none for a world not fed from a session.
  std::optional<SessionMark> session;
};

/// The snapshot of `world`.
[[nodiscard]] std::vector<std::uint8_t> save(const state::WorldState& world, const SaveOptions& options = {});
/// The snapshot of `world` written to `path` through a replacing writer: a failure leaves whatever
/// was there untouched, and no partial file.
[[nodiscard]] SnapshotResult<void> save_file(const state::WorldState& world, const std::filesystem::path& path,
                                             const SaveOptions& options = {});

/// The world of a snapshot, over `tables` (the synthetic tables when null), which must be the
/// tables the snapshot was taken over. The world uses the default physics engine.
[[nodiscard]] SnapshotResult<state::WorldState> restore(
    std::span<const std::uint8_t> bytes, std::shared_ptr<const bootstrap::WorldBootstrap> tables = nullptr);
/// The same, reading the file at `path`; errors name the file.
[[nodiscard]] SnapshotResult<state::WorldState> restore_file(
    const std::filesystem::path& path, std::shared_ptr<const bootstrap::WorldBootstrap> tables = nullptr);

/// What the snapshot in `bytes` holds; the header is checked, the payload is not decompressed.
[[nodiscard]] SnapshotResult<SnapshotInfo> read_info(std::span<const std::uint8_t> bytes);
/// The same, reading the file at `path`; errors name the file.
[[nodiscard]] SnapshotResult<SnapshotInfo> read_info_file(const std::filesystem::path& path);

/// The most a snapshot file may hold when read from a path (4 GiB): past that, reading stops with
/// an error instead of growing without bound.
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{4} << 30;

}  // namespace sorrelwick::world::snapshot

template <>
struct fmt::formatter<sorrelwick::world::snapshot::SnapshotError> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const sorrelwick::world::snapshot::SnapshotError& e, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(e.to_string(), ctx);
  }
};
