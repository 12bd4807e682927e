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
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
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

/// How an opened `SwaReader` reaches the archive's index.
enum class SwaIndexMode {
  /// The index stays in the file and every probe of a lookup's binary search is a positional
  /// read (about 8 on 10,000 entries): opening reads only the header and the namespace spans.
  OnDisk,
  /// The whole index (60 bytes per entry, bounded by the file, and a table of their ids, 4 bytes
  /// each) is read once at opening; a lookup then searches it in memory and reads only the
  /// payload, one positional read.
  InMemory,
};

/// How `SwaReader::open` opens an archive. The default is the reader that keeps its index on disk.
struct SwaOpenOptions {
  SwaIndexMode index = SwaIndexMode::OnDisk;
  /// Read the whole file into memory at opening (and hold the index there too, whatever `index`
  /// says): a lookup then makes no system call at all, at the cost of the file's size in memory.
  /// Only `SwaReader::open` reads a path; `from_source` ignores it. The file is read once, so
  /// later changes to it on disk are never seen: not even a truncation can fail a lookup.
  bool whole_file = false;
};

/// An allocator whose `resize` leaves new elements default-initialised (for bytes: untouched)
/// instead of zero-filling them.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  using std::allocator<T>::allocator;

  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    std::construct_at(p, std::forward<Args>(args)...);
  }
};

/// A byte vector that keeps its capacity and does not zero-fill when it grows: the buffer a
/// caller reuses across `SwaReader::read_into` calls.
using ByteBuffer = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;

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

/// An open archive. Immutable once opened; copies share the open source (and the index, when it
/// is held in memory), which stays open until the last copy is gone, so any number of threads may
/// look up entries on one reader at the same time without locks.
///
/// By default only the header and the namespace spans are read at opening, and a lookup reads
/// O(log n) index records and then the payload, each with one positional read. Opened with
/// `SwaIndexMode::InMemory`, the reader also reads the whole index at opening and a lookup costs
/// one positional read (the payload). Both give the same answers and the same errors at the same
/// moments for every archive that does not change while open: each index record is still decoded
/// and checked only when a lookup reaches it. The one difference: an index that cannot be read
/// (a source that fails or ends early, which a file checked at opening does only if it shrinks
/// while being opened) is an `Io` error at opening rather than at the first lookup.
///
/// If the file changes underneath an open reader, answers come from the index as it was read: at
/// opening (in memory) or at the lookup (on disk). A payload that is no longer what its record
/// says fails as damaged data does (checksum, frame or size error), and a file cut short gives
/// `Io` "failed to fill whole buffer" for whatever lies past its new end: never a crash, since
/// nothing is mapped. The archive writers never change a file in place: they put a new file at
/// the path, and readers opened on the old one keep reading it.
class SwaReader {
 public:
  /// Opens and validates the archive at `path`. A path that cannot be opened gives `PathError`;
  /// every check of the header and the namespace metadata has its own error (see the tests).
  [[nodiscard]] static DatResult<SwaReader> open(const std::filesystem::path& path, SwaOpenOptions options = {});
  /// The same checks over an already opened source: a file, bytes in memory, or anything else
  /// offering positional reads.
  [[nodiscard]] static DatResult<SwaReader> from_source(std::shared_ptr<const FileExtPolyfill> source,
                                                        SwaOpenOptions options = {});

  /// The payload of entry `id` under namespace `label`, decompressed and size-checked; a
  /// compressed entry's checksum is verified (a mismatch is `Corruption` naming the entry; raw
  /// entries carry no check). `NotFound` when there is no such entry; range and size errors
  /// surface here, not at opening. An entry larger than `max_entry_size()` is an `Other` error
  /// naming the entry and both sizes, and nothing is allocated for it.
  [[nodiscard]] DatResult<std::vector<std::uint8_t>> get_file_in_namespace(std::string_view label,
                                                                           std::uint32_t id) const;

  /// As `get_file_in_namespace`, with the same checks and errors, but into `out`, which is
  /// resized to the payload without being zero-filled and keeps its capacity: a caller that
  /// reuses one buffer pays no allocation once it has grown. A raw entry is read straight into
  /// it. Returns the payload's size (`out.size()`); on error `out` is left empty.
  [[nodiscard]] DatResult<std::size_t> read_into(std::string_view label, std::uint32_t id, ByteBuffer& out) const;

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

  /// Every index record in file order (by namespace, then id), read with one positional read
  /// (none when the index is held in memory). Payloads are not read, so their range checks are
  /// left to the lookup, as at opening; `Io` when the index cannot be read.
  [[nodiscard]] DatResult<std::vector<SwaEntryInfo>> entries() const;

  /// Where the index is searched: as chosen at opening.
  [[nodiscard]] SwaIndexMode index_mode() const noexcept {
    return index_ ? SwaIndexMode::InMemory : SwaIndexMode::OnDisk;
  }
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
  // The body of `get_file_in_namespace` and `read_into`, for either buffer type.
  template <class Buffer>
  [[nodiscard]] DatResult<void> read_entry(std::string_view label, std::uint32_t id, Buffer& out) const;

  std::shared_ptr<const FileExtPolyfill> source_;
  // The source's bytes when it holds them all in memory (kept alive by `source_`); null otherwise.
  const std::vector<std::uint8_t>* memory_ = nullptr;
  // The whole index, when opened with SwaIndexMode::InMemory; null otherwise.
  std::shared_ptr<const ByteBuffer> index_;
  // The id of every record of `index_`, in index order, when it is held.
  std::shared_ptr<const std::vector<std::uint32_t>> index_ids_;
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
