// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The packed asset archive: the system's own container for game records. Entries are addressed
/// by a namespace label ("legacy/portal", "sorrelwick/core") and a 32-bit id, and are stored raw
/// or as one Zstandard frame. Write once with `SwaWriter` (or entry by entry with
/// `SwaStreamWriter`); read many times, from any number of threads, with `SwaReader`.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "sorrelwick/dat/error.hpp"
#include "sorrelwick/dat/file_ext.hpp"
#include "sorrelwick/dat/resource_namespace.hpp"

namespace sorrelwick::dat {

/// The namespace label under which records copied from the portal data file are stored.
inline constexpr std::string_view kLegacyPortalNamespace = "legacy/portal";
/// The namespace label of the system's own assets.
inline constexpr std::string_view kCoreNamespace = "sorrelwick/core";

/// The largest payload `SwaReader::get_file_in_namespace` returns unless told otherwise: 16 MiB,
/// many times the largest game record, so that an entry whose index claims more (a damaged or
/// hostile archive) is refused before anything is allocated for it.
inline constexpr std::uint32_t kDefaultMaxEntrySize = 16u << 20;

/// One namespace's run of records in the archive index.
struct SwaNamespaceIndexEntry {
  ResourceNamespace namespace_;
  std::uint32_t start_index = 0;
  std::uint32_t entry_count = 0;

  friend bool operator==(const SwaNamespaceIndexEntry&, const SwaNamespaceIndexEntry&) = default;
};

/// One index record, as `SwaReader::entries` lists it.
struct SwaEntryInfo {
  /// The namespace of the span the record lies in: the one a lookup finds it under.
  ResourceNamespace namespace_;
  std::uint32_t id = 0;
  std::uint32_t file_type = 0;
  std::uint64_t offset = 0;
  std::uint32_t uncompressed_size = 0;
  std::uint32_t comp_size = 0;
  std::uint8_t flags = 0;

  /// The payload is stored as one Zstandard frame.
  [[nodiscard]] bool compressed() const noexcept { return (flags & 1) != 0; }
  /// The entry was written by `add_pruned`.
  [[nodiscard]] bool pruned() const noexcept { return (flags & 4) != 0; }

  friend bool operator==(const SwaEntryInfo&, const SwaEntryInfo&) = default;
};

/// An open archive. Immutable once opened; copies share the open source, which stays open until
/// the last copy is gone. Only the header and the namespace spans are read at opening; a lookup
/// reads O(log n) index records and then the payload, each with one positional read, so any
/// number of threads may look up entries on one reader at the same time.
class SwaReader {
 public:
  /// Opens and validates the archive at `path`. A path that cannot be opened gives `PathError`;
  /// every check of the header and the namespace metadata has its own error (see the tests).
  [[nodiscard]] static DatResult<SwaReader> open(const std::filesystem::path& path);
  /// The same checks over an already opened source: a file, bytes in memory, or anything else
  /// offering positional reads.
  [[nodiscard]] static DatResult<SwaReader> from_source(std::shared_ptr<const FileExtPolyfill> source);

  /// The payload of entry `id` under namespace `label`, decompressed and size-checked; a
  /// compressed entry's checksum is verified (a mismatch is `Corruption` naming the entry; raw
  /// entries carry no check). `NotFound` when there is no such entry; range and size errors
  /// surface here, not at opening. An entry larger than `max_entry_size()` is an `Other` error
  /// naming the entry and both sizes, and nothing is allocated for it.
  [[nodiscard]] DatResult<std::vector<std::uint8_t>> get_file_in_namespace(std::string_view label,
                                                                           std::uint32_t id) const;

  /// Receives a payload piece by piece; an error stops the reading and is returned as it is.
  using PieceSink = std::function<DatResult<void>(std::span<const std::uint8_t>)>;
  /// The payload of an entry, as `get_file_in_namespace` gives it, handed to `sink` in pieces of
  /// at most 128 KiB, whatever the entry's size and without `max_entry_size()`: memory stays
  /// bounded (a frame needing a window above 8 MiB is refused). The checksum and the size are
  /// checked at the end, so on any error the pieces already passed on must be thrown away.
  [[nodiscard]] DatResult<void> read_in_pieces(std::string_view label, std::uint32_t id, const PieceSink& sink) const;

  /// The largest payload `get_file_in_namespace` returns; `kDefaultMaxEntrySize` unless set.
  [[nodiscard]] std::uint64_t max_entry_size() const noexcept { return max_entry_size_; }
  void set_max_entry_size(std::uint64_t bytes) noexcept { max_entry_size_ = bytes; }

  /// Every index record in file order (by namespace, then id), read with one positional read.
  /// Payloads are not read, so their range checks are left to the lookup, as at opening;
  /// `Io` when the index cannot be read.
  [[nodiscard]] DatResult<std::vector<SwaEntryInfo>> entries() const;

  [[nodiscard]] std::uint32_t version() const noexcept { return version_; }
  [[nodiscard]] std::uint32_t entry_count() const noexcept { return entry_count_; }
  [[nodiscard]] std::uint64_t index_offset() const noexcept { return index_offset_; }
  [[nodiscard]] std::uint32_t metadata_size() const noexcept { return metadata_size_; }
  /// The file length taken when the archive was opened.
  [[nodiscard]] std::uint64_t file_len() const noexcept { return file_len_; }
  /// The namespace spans in file order, hence ascending by namespace.
  [[nodiscard]] const std::vector<SwaNamespaceIndexEntry>& spans() const noexcept { return spans_; }

 private:
  SwaReader() = default;

  // Where an entry's stored bytes lie, checked against the file's length.
  struct Located {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;    // of the payload
    std::uint32_t stored = 0;  // in the file
    bool compressed = false;
  };
  [[nodiscard]] DatResult<Located> locate(std::string_view label, std::uint32_t id) const;

  std::shared_ptr<const FileExtPolyfill> source_;
  std::uint64_t max_entry_size_ = kDefaultMaxEntrySize;
  std::uint32_t version_ = 0;
  std::uint32_t entry_count_ = 0;
  std::uint64_t index_offset_ = 0;
  std::uint32_t metadata_size_ = 0;
  std::uint64_t file_len_ = 0;
  std::vector<SwaNamespaceIndexEntry> spans_;
};

/// Writes an archive entry by entry, in one pass: payloads as they are added, then the namespace
/// metadata and the sorted index at `finish`, then the final header.
///
/// The archive is written through a `ReplacingFile` (replacing_file.hpp): to an unnamed file
/// beside the target, put in its place only when `finish` has succeeded, so an earlier archive at
/// that path survives any failure or kill, and nothing is left behind. A symbolic link at the
/// path is followed; a target that is not a regular file is refused; a replaced archive keeps its
/// mode. A stream writer destroyed without a successful `finish` drops the new file.
class SwaStreamWriter {
 public:
  /// Starts an archive that will replace `path`. `compress` stores each payload as a
  /// Zstandard frame (level 3, with the checksum of its contents) when that makes it strictly
  /// smaller.
  [[nodiscard]] static DatResult<SwaStreamWriter> create(const std::filesystem::path& path, bool compress = true);

  SwaStreamWriter(SwaStreamWriter&&) noexcept;
  SwaStreamWriter& operator=(SwaStreamWriter&&) noexcept;
  SwaStreamWriter(const SwaStreamWriter&) = delete;
  SwaStreamWriter& operator=(const SwaStreamWriter&) = delete;
  ~SwaStreamWriter();

  /// Appends one entry. Fails on an invalid label or a (namespace, id) pair already written;
  /// then nothing is written and earlier entries stay intact.
  [[nodiscard]] DatResult<void> add(std::string_view label, std::uint32_t id, std::uint32_t file_type,
                                    std::span<const std::uint8_t> payload);
  /// As `add`, and marks the entry as pruned (flag bit 2).
  [[nodiscard]] DatResult<void> add_pruned(std::string_view label, std::uint32_t id, std::uint32_t file_type,
                                           std::span<const std::uint8_t> payload);

  /// Writes the metadata, the index and the header, and moves the archive into place.
  [[nodiscard]] DatResult<void> finish() &&;

 private:
  struct State;
  explicit SwaStreamWriter(std::unique_ptr<State> state);
  DatResult<void> add_entry(std::string_view label, std::uint32_t id, std::uint32_t file_type,
                            std::span<const std::uint8_t> payload, bool pruned);
  std::unique_ptr<State> state_;
};

/// An archive under construction, held in memory; `write` stores it sorted by (namespace, id).
class SwaWriter {
 public:
  /// An empty writer with compression on.
  SwaWriter() = default;

  /// Turns the Zstandard compression of payloads on (the default) or off.
  void set_compression(bool on) noexcept { compress_ = on; }
  [[nodiscard]] bool compression() const noexcept { return compress_; }

  /// `insert` with the pruned flag clear.
  [[nodiscard]] DatResult<void> add(std::string_view label, std::uint32_t id, std::uint32_t file_type,
                                    std::vector<std::uint8_t> payload);
  /// Stores the entry; fails on an invalid label or a (namespace, id) pair already held, dropping
  /// the payload and leaving earlier entries intact.
  [[nodiscard]] DatResult<void> insert(std::string_view label, std::uint32_t id, std::uint32_t file_type,
                                       std::vector<std::uint8_t> payload, bool pruned);

  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }

  /// Writes the archive to `path`, replacing any file there only once the new one is complete.
  [[nodiscard]] DatResult<void> write(const std::filesystem::path& path) &&;

 private:
  struct Entry {
    std::uint32_t file_type;
    std::vector<std::uint8_t> payload;
    bool pruned;
  };
  // Ordered by (namespace bytes, id): the order the archive stores them in.
  std::map<std::pair<ResourceNamespace, std::uint32_t>, Entry> entries_;
  bool compress_ = true;
};

}  // namespace sorrelwick::dat
