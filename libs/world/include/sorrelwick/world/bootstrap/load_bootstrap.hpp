// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Building a `WorldBootstrap` from the data files.
///
/// Three ways in, from the most explicit to the most convenient:
///
///   bootstrap_from_archive(reader)   an open packed asset archive: the skill, spell and experience
///                                    tables under "legacy/portal", the motion kinematics asset
///                                    under "sorrelwick/core". All four are required.
///   bootstrap_from_dat(db)           an open legacy data file: the three tables. The legacy file
///                                    holds no motion kinematics (that asset is this system's own),
///                                    so the bundle gets the one passed in, empty by default.
///   load_default_bootstrap()         whatever `dat::get_portal_dat_path()` finds (the file named
///                                    by SORRELWICK_PORTAL_DAT, else dats/portal.dat in the source
///                                    tree), opened as an archive or a legacy file by its first
///                                    bytes; the synthetic bootstrap when there is no such file.
///                                    `LoadedBootstrap::origin` says which one the caller got.
///
/// No record of either file holds the soul-emote catalogue, so every bundle built here carries an
/// empty one, as the synthetic bundle does; a host with a catalogue of its own builds the bundle
/// with `WorldBootstrap::new_` from the tables of this one.
///
/// A file that is there but cannot be used is an error, never a silent fall-back to synthetic
/// data: a world running on empty tables because its data file was damaged would look healthy
/// and answer every lookup with "not found".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>
#include <tl/expected.hpp>

#include "sorrelwick/common/error_variant.hpp"
#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/dat_database.hpp"
#include "sorrelwick/dat/error.hpp"
#include "sorrelwick/dat/motion_kinematics.hpp"
#include "sorrelwick/world/bootstrap/world_bootstrap.hpp"

namespace sorrelwick::world::bootstrap {

/// The records a bootstrap is loaded from.
enum class BootstrapRecord {
  SkillTable,        ///< 0x0E000004 under "legacy/portal"
  SpellTable,        ///< 0x0E00000E under "legacy/portal"
  XpTable,           ///< 0x0E000018 under "legacy/portal"
  MotionKinematics,  ///< 0x4D4F544B under "sorrelwick/core" (archives only)
};

/// The record's type name as errors show it: "SkillTable", "SpellTable", "XpTable",
/// "MotionKinematics".
[[nodiscard]] std::string_view record_name(BootstrapRecord record) noexcept;
/// The record's id in its file.
[[nodiscard]] std::uint32_t record_id(BootstrapRecord record) noexcept;

/// Where a record was looked for, as errors name it: an archive namespace ("legacy/portal",
/// "sorrelwick/core") or the legacy data file.
inline constexpr std::string_view kLegacyDataFileSource = "legacy data file";

/// The payload of each `BootstrapLoadError` kind; the comment on each gives its display text
/// (`{:08X}` is the id as eight upper-case hex digits).
namespace bootstrap_load_error {
/// The file does not hold the record. "missing record {} 0x{:08X} in {}" (record name, id,
/// source), e.g. "missing record SpellTable 0x0E00000E in legacy/portal".
struct MissingRecord {
  BootstrapRecord record;
  std::string source;
};
/// The record is there but could not be read or decoded (an I/O error, a damaged archive entry,
/// bytes that do not parse). "cannot load record {} 0x{:08X} from {}: {}" with the `DatError`'s
/// text last.
struct RecordFailed {
  BootstrapRecord record;
  std::string source;
  dat::DatError error;
};
/// The data file could not be opened as an archive or a legacy file. "cannot open data file {}:
/// {}" (path, then the `DatError`'s text).
struct OpenFailed {
  std::string path;
  dat::DatError error;
};
}  // namespace bootstrap_load_error

/// Why a bootstrap could not be loaded: a kind with its payload.
class BootstrapLoadError
    : public common::ErrorVariant<BootstrapLoadError, bootstrap_load_error::MissingRecord,
                                  bootstrap_load_error::RecordFailed, bootstrap_load_error::OpenFailed> {
 public:
  /// In the same order as the alternatives of `Variant`.
  enum class Kind { MissingRecord, RecordFailed, OpenFailed };

  using ErrorVariant::ErrorVariant;
  /// The underlying data-file error, for `RecordFailed` and `OpenFailed`; null for a missing
  /// record.
  [[nodiscard]] const dat::DatError* dat_error() const noexcept;

  /// The display text (see the payload types), or the text `in_file` gave it.
  [[nodiscard]] std::string to_string() const;
  /// The display text of the payload, whatever `in_file` added: the loader's own words.
  [[nodiscard]] std::string library_text() const;

  /// The same error, its text naming the data file at `path` it was loaded from, as `World::open`
  /// reports it: "assets.swa: missing record SpellTable 0x0E00000E in legacy/portal"; a file that
  /// could not be opened is described by `dat::open_failure_text` ("human.json: not a legacy
  /// data file or an asset archive (IO error: failed to fill whole buffer)").
  [[nodiscard]] BootstrapLoadError in_file(const std::filesystem::path& path) &&;

 private:
  std::string shown_;  // the text naming the file, once `in_file` has set it
};

template <typename T>
using BootstrapResult = tl::expected<T, BootstrapLoadError>;

/// The four records of an open archive: the skill, spell and experience tables under
/// "legacy/portal" and the motion kinematics asset under "sorrelwick/core", read in that order;
/// the first failure is returned. An archive built without the kinematics asset fails with
/// "missing record MotionKinematics 0x4D4F544B in sorrelwick/core" (`sorrelwick kinematics build`
/// makes one; the JSON `{}` gives the empty asset). The emote catalogue is empty.
[[nodiscard]] BootstrapResult<WorldBootstrap> bootstrap_from_archive(const dat::SwaReader& archive);

/// The three tables of an open legacy data file, read in the order skill, spell, experience; the
/// first failure is returned. The file holds no motion kinematics: the bundle carries
/// `motion_kinematics` (the empty asset unless the caller has one). The emote catalogue is empty.
[[nodiscard]] BootstrapResult<WorldBootstrap> bootstrap_from_dat(
    const dat::DatDatabase& db, dat::MotionKinematics motion_kinematics = dat::MotionKinematics::new_());

/// Where a loaded bootstrap came from.
enum class BootstrapOrigin {
  Synthetic,  ///< no data file: `WorldBootstrap::synthetic()`
  LegacyDat,  ///< a legacy data file, through `bootstrap_from_dat` (empty motion kinematics)
  Archive,    ///< a packed asset archive, through `bootstrap_from_archive`
};

/// "synthetic", "legacy data file", "archive".
[[nodiscard]] std::string_view origin_name(BootstrapOrigin origin) noexcept;

/// A bootstrap and where it came from.
struct LoadedBootstrap {
  WorldBootstrap bootstrap;
  BootstrapOrigin origin = BootstrapOrigin::Synthetic;
  /// The file it was loaded from; nothing for the synthetic bootstrap.
  std::optional<std::filesystem::path> path;
};

/// Loads the bootstrap in the data file at `path`: an archive when the file starts with the
/// archive magic "SWA\0", otherwise a legacy data file. Opening failures are `OpenFailed`.
[[nodiscard]] BootstrapResult<LoadedBootstrap> load_bootstrap_file(const std::filesystem::path& path);

/// `load_bootstrap_file(*path)` when a path is given, otherwise the synthetic bootstrap
/// (`origin` `Synthetic`, no path). The seam under `load_default_bootstrap`, for hosts that find
/// their data file some other way.
[[nodiscard]] BootstrapResult<LoadedBootstrap> load_bootstrap_or_synthetic(
    const std::optional<std::filesystem::path>& path);

/// `load_bootstrap_or_synthetic(dat::get_portal_dat_path())`: the file SORRELWICK_PORTAL_DAT
/// names, else dats/portal.dat of the source tree, else the synthetic bootstrap. Check `origin`
/// to tell a world on real data from one on synthetic data. Reads the environment; see
/// `get_portal_dat_path` about changing it while other threads run.
[[nodiscard]] BootstrapResult<LoadedBootstrap> load_default_bootstrap();

}  // namespace sorrelwick::world::bootstrap

template <>
struct fmt::formatter<sorrelwick::world::bootstrap::BootstrapLoadError> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const sorrelwick::world::bootstrap::BootstrapLoadError& e, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(e.to_string(), ctx);
  }
};
