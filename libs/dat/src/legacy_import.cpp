// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/legacy_import.hpp"

#include <algorithm>

#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/file_type.hpp"
#include "sorrelwick/dat/motion_kinematics.hpp"

namespace sorrelwick::dat {

// Copies records from a DatDatabase into a newly written archive. The options are first turned
// into a sorted id list without repeats; then the optional motion kinematics asset is checked, the
// records are streamed in id order under kLegacyPortalNamespace, and the asset goes last under
// kCoreNamespace. The first failure ends the import and is returned. The summary's counts cover
// database records alone, with the asset shown as a flag.
DatResult<std::vector<std::uint32_t>> select_legacy_ids(const DatDatabase& db, const LegacyImportOptions& options) {
  std::vector<std::uint32_t> out;
  // Giving ids alone switches the whole-directory default off: with ids {5} and no ranges, the
  // first loop picks nothing and 5 comes from the second.
  const bool everything = options.ids.empty() && options.ranges.empty();
  for (const auto& [id, entry] : db.directory()) {
    const bool in_range = std::any_of(options.ranges.begin(), options.ranges.end(),
                                      [id = id](const IdRange& r) { return r.first <= id && id <= r.last; });
    if (everything || in_range) out.push_back(id);
  }
  // An id named outright must exist, whereas a range may span gaps or match nothing.
  for (std::uint32_t id : options.ids) {
    if (!db.directory().contains(id)) {
      return tl::unexpected(DatError(dat_error::NotFound{id}));
    }
    out.push_back(id);
  }
  // With ids {7} and a range of 5 to 8, 7 is in the list twice. unique drops only neighbouring
  // repeats, so the sort has to come first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

DatResult<LegacyImportSummary> build_archive_from_legacy(const DatDatabase& db, const std::filesystem::path& path,
                                                         const LegacyImportOptions& options) {
  auto ids = select_legacy_ids(db, options);
  if (!ids) {
    return tl::unexpected(std::move(ids.error()));
  }
  // Check the asset before anything is written, so a bad asset leaves no half-made archive.
  if (options.motion_kinematics) {
    BinaryReader in(*options.motion_kinematics);
    if (auto asset = MotionKinematics::read(in); !asset) {
      return tl::unexpected(DatError(std::move(asset.error())));
    }
  }
  auto writer = SwaStreamWriter::create(path, options.compress);
  if (!writer) {
    return tl::unexpected(std::move(writer.error()));
  }
  LegacyImportSummary summary;
  for (std::uint32_t id : *ids) {
    auto payload = db.get_file(id);
    if (!payload) {
      return tl::unexpected(std::move(payload.error()));
    }
    if (auto r = writer->add(kLegacyPortalNamespace, id, DatFileType::from_id(id).code(), *payload); !r) {
      return tl::unexpected(std::move(r.error()));
    }
    ++summary.records;
    summary.payload_bytes += payload->size();
    if (options.progress) options.progress(summary.records, ids->size());
  }
  if (options.motion_kinematics) {
    if (auto r = writer->add(kCoreNamespace, kMotionKinematicsId, kMotionKinematicsFileType, *options.motion_kinematics);
        !r) {
      return tl::unexpected(std::move(r.error()));
    }
    summary.motion_kinematics = true;
  }
  // Finishing consumes the writer, so everything must have been added by now.
  if (auto r = std::move(*writer).finish(); !r) {
    return tl::unexpected(std::move(r.error()));
  }
  return summary;
}

}  // namespace sorrelwick::dat
