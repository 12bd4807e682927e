// SPDX-License-Identifier: MIT
#include "sorrelwick/world/bootstrap/load_bootstrap.hpp"

#include <array>
#include <span>
#include <vector>

#include "sorrelwick/content/soul_emote_catalog.hpp"
#include "sorrelwick/dat/binary_reader.hpp"
#include "sorrelwick/dat/data_file_kind.hpp"
#include "sorrelwick/dat/error_context.hpp"
#include "sorrelwick/dat/portal_dat_path.hpp"
#include "sorrelwick/dat/skill_table.hpp"
#include "sorrelwick/dat/spell_table.hpp"
#include "sorrelwick/dat/xp_table.hpp"

namespace sorrelwick::world::bootstrap {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns a failed lookup into the bootstrap error: "not found" is a missing record, anything else
// (I/O, a damaged entry) carries the data-file error as it came.
BootstrapLoadError lookup_failed(BootstrapRecord record, std::string_view source, dat::DatError error) {
  if (error.kind() == dat::DatError::Kind::NotFound) {
    // The source name is copied because the error travels up to callers and may outlive the view.
    return bootstrap_load_error::MissingRecord{record, std::string(source)};
  }
  return bootstrap_load_error::RecordFailed{record, std::string(source), std::move(error)};
}

// Decodes one record's bytes with the table's own reader.
template <typename T>
BootstrapResult<T> decode(BootstrapRecord record, std::string_view source, const Bytes& bytes) {
  // The cursor looks into `bytes` without copying, so the buffer must stay alive until the read is
  // over.
  dat::BinaryReader cursor{std::span<const std::uint8_t>(bytes)};
  // Success depends on the reader alone; bytes it leaves unread are not checked here.
  auto decoded = T::read(cursor);
  if (!decoded) {
    // The reader's error is wrapped in a DatError so that a record that cannot be decoded and one
    // that cannot be fetched reach the caller in the same form.
    return tl::unexpected(BootstrapLoadError(
        bootstrap_load_error::RecordFailed{record, std::string(source), dat::DatError(std::move(decoded.error()))}));
  }
  return std::move(*decoded);
}

// Fetches a record with `fetch` (bytes or a DatError) and decodes it as T.
template <typename T, typename Fetch>
BootstrapResult<T> load_record(BootstrapRecord record, std::string_view source, Fetch&& fetch) {
  // The id comes from record_id, which the error text also uses, so the number reported is the
  // number looked up.
  auto bytes = fetch(record_id(record));
  if (!bytes) {
    return tl::unexpected(lookup_failed(record, source, std::move(bytes.error())));
  }
  return decode<T>(record, source, *bytes);
}

// Exists only when all three tables have loaded, so bundle never has to deal with a partial set.
struct PortalTables {
  dat::SkillTable skills;
  dat::SpellTable spells;
  dat::XpTable xp;
};

// The three portal tables through `fetch`, in the order skill, spell, experience; the first
// failure ends the load.
template <typename Fetch>
BootstrapResult<PortalTables> load_tables(std::string_view source, Fetch&& fetch) {
  // `fetch` is passed as a plain reference, not forwarded, because the same callable is needed for
  // the two later tables.
  auto skills = load_record<dat::SkillTable>(BootstrapRecord::SkillTable, source, fetch);
  if (!skills) return tl::unexpected(std::move(skills.error()));
  auto spells = load_record<dat::SpellTable>(BootstrapRecord::SpellTable, source, fetch);
  if (!spells) return tl::unexpected(std::move(spells.error()));
  auto xp = load_record<dat::XpTable>(BootstrapRecord::XpTable, source, fetch);
  if (!xp) return tl::unexpected(std::move(xp.error()));
  return PortalTables{std::move(*skills), std::move(*spells), std::move(*xp)};
}

// Both loading paths meet here. The arguments are taken by value and moved on, so the tables are
// not copied again.
WorldBootstrap bundle(PortalTables tables, dat::MotionKinematics motion_kinematics) {
  // No record of either file holds the emote catalogue.
  return WorldBootstrap::new_(std::move(tables.skills), std::move(tables.spells), std::move(tables.xp),
                              std::move(motion_kinematics), content::SoulEmoteCatalog::new_());
}

}  // namespace

std::string_view record_name(BootstrapRecord record) noexcept {
  switch (record) {
    case BootstrapRecord::SkillTable: return "SkillTable";
    case BootstrapRecord::SpellTable: return "SpellTable";
    case BootstrapRecord::XpTable: return "XpTable";
    case BootstrapRecord::MotionKinematics: return "MotionKinematics";
  }
  // Reached only by a value outside the enumerators. With no default case in the switch, a
  // compiler can warn when a new record is not handled.
  return "unknown record";
}

std::uint32_t record_id(BootstrapRecord record) noexcept {
  switch (record) {
    case BootstrapRecord::SkillTable: return dat::SkillTable::kId;
    case BootstrapRecord::SpellTable: return dat::SpellTable::kId;
    case BootstrapRecord::XpTable: return dat::XpTable::kId;
    case BootstrapRecord::MotionKinematics: return dat::kMotionKinematicsId;
  }
  return 0;
}

// The pointer refers into this error object and is valid only while the object lives unchanged. A
// missing record carries no data-file error and gives null.
const dat::DatError* BootstrapLoadError::dat_error() const noexcept {
  if (const auto* e = get_if<bootstrap_load_error::RecordFailed>()) return &e->error;
  if (const auto* e = get_if<bootstrap_load_error::OpenFailed>()) return &e->error;
  return nullptr;
}

// Text prepared by in_file takes precedence; until then the message is composed on each call.
std::string BootstrapLoadError::to_string() const { return shown_.empty() ? library_text() : shown_; }

// Callable only on an error being given up, since it moves itself into the result. It changes the
// shown text and leaves the stored error value as it was.
BootstrapLoadError BootstrapLoadError::in_file(const std::filesystem::path& path) && {
  if (const auto* e = get_if<bootstrap_load_error::OpenFailed>()) {
    // A failed open gets a text that depends on the kind of file, so the path is examined again
    // here.
    shown_ = dat::open_failure_text(path, dat::detect_data_file_kind(path), e->error);
  } else {
    // Starts from library_text rather than to_string, so a second call replaces the path prefix
    // instead of stacking another in front.
    shown_ = fmt::format("{}: {}", path.string(), library_text());
  }
  return std::move(*this);
}

// The visitor has one overload for each kind of error; a new kind needs its own here.
std::string BootstrapLoadError::library_text() const {
  struct Display {
    std::string operator()(const bootstrap_load_error::MissingRecord& e) const {
      // The id is padded to eight hex digits, so 14 prints as 0x0000000E.
      return fmt::format("missing record {} 0x{:08X} in {}", record_name(e.record), record_id(e.record), e.source);
    }
    std::string operator()(const bootstrap_load_error::RecordFailed& e) const {
      return fmt::format("cannot load record {} 0x{:08X} from {}: {}", record_name(e.record), record_id(e.record),
                         e.source, e.error.to_string());
    }
    std::string operator()(const bootstrap_load_error::OpenFailed& e) const {
      return fmt::format("cannot open data file {}: {}", e.path, e.error.to_string());
    }
  };
  return std::visit(Display{}, value());
}

BootstrapResult<WorldBootstrap> bootstrap_from_archive(const dat::SwaReader& archive) {
  // The tables first, so that an archive holding nothing reports the skill table.
  auto tables = load_tables(dat::kLegacyPortalNamespace, [&](std::uint32_t id) {
    return archive.get_file_in_namespace(dat::kLegacyPortalNamespace, id);
  });
  if (!tables) return tl::unexpected(std::move(tables.error()));
  // The kinematics come from a different namespace than the tables, and the source name passed
  // along matches it, so an error names the place that was searched.
  auto kinematics = load_record<dat::MotionKinematics>(
      BootstrapRecord::MotionKinematics, dat::kCoreNamespace,
      [&](std::uint32_t id) { return archive.get_file_in_namespace(dat::kCoreNamespace, id); });
  if (!kinematics) return tl::unexpected(std::move(kinematics.error()));
  return bundle(std::move(*tables), std::move(*kinematics));
}

// Only the three tables are read from the database. The kinematics are supplied by the caller and
// passed through unchanged.
BootstrapResult<WorldBootstrap> bootstrap_from_dat(const dat::DatDatabase& db, dat::MotionKinematics motion_kinematics) {
  auto tables = load_tables(kLegacyDataFileSource, [&](std::uint32_t id) { return db.get_file(id); });
  if (!tables) return tl::unexpected(std::move(tables.error()));
  return bundle(std::move(*tables), std::move(motion_kinematics));
}

std::string_view origin_name(BootstrapOrigin origin) noexcept {
  switch (origin) {
    case BootstrapOrigin::Synthetic: return "synthetic";
    case BootstrapOrigin::LegacyDat: return "legacy data file";
    case BootstrapOrigin::Archive: return "archive";
  }
  return "unknown";
}

BootstrapResult<LoadedBootstrap> load_bootstrap_file(const std::filesystem::path& path) {
  // Shared by both formats, so a failed open is reported the same way whichever reader was used.
  const auto open_failed = [&](dat::DatError error) {
    return tl::unexpected(BootstrapLoadError(bootstrap_load_error::OpenFailed{path.string(), std::move(error)}));
  };
  // Only a file recognised as an archive takes this branch. Every other kind goes to the data-file
  // reader below, whose failure is then reported as an open error.
  if (dat::detect_data_file_kind(path) == dat::DataFileKind::Archive) {
    auto archive = dat::SwaReader::open(path);
    if (!archive) return open_failed(std::move(archive.error()));
    auto loaded = bootstrap_from_archive(*archive);
    // Record errors pass through without the path; in_file can add it for display.
    if (!loaded) return tl::unexpected(std::move(loaded.error()));
    return LoadedBootstrap{std::move(*loaded), BootstrapOrigin::Archive, path};
  }
  auto db = dat::DatDatabase::new_(path);
  if (!db) return open_failed(std::move(db.error()));
  // Called without kinematics, so the declared default is used.
  auto loaded = bootstrap_from_dat(*db);
  if (!loaded) return tl::unexpected(std::move(loaded.error()));
  return LoadedBootstrap{std::move(*loaded), BootstrapOrigin::LegacyDat, path};
}

// Synthetic data is used only when no path is given. A path that fails to load returns its error
// and does not fall back, so a broken file is not hidden.
BootstrapResult<LoadedBootstrap> load_bootstrap_or_synthetic(const std::optional<std::filesystem::path>& path) {
  if (!path) {
    return LoadedBootstrap{WorldBootstrap::synthetic(), BootstrapOrigin::Synthetic, std::nullopt};
  }
  return load_bootstrap_file(*path);
}

BootstrapResult<LoadedBootstrap> load_default_bootstrap() {
  // When no path is found, the result is the synthetic bootstrap rather than an error.
  return load_bootstrap_or_synthetic(dat::get_portal_dat_path());
}

}  // namespace sorrelwick::world::bootstrap
