// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cerrno>
#include <limits>

#include <absl/container/flat_hash_set.h>
#include <zstd.h>

#include "archive_format.hpp"
#include "sorrelwick/common/logging.hpp"
#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/replacing_file.hpp"

namespace sorrelwick::dat {

using detail::kHeaderSize;
using detail::kIndexEntrySize;
using detail::kSpanSize;

namespace {

// Read-side code depends on this level: `SwaReader::read_in_pieces` refuses frames with a window
// above 2^23 bytes, so a level that picks wider windows would write entries it cannot stream.
constexpr int kCompressionLevel = 3;
// More records than this would overflow the 32-bit index length that readers compute.
constexpr std::size_t kMaxEntries = std::numeric_limits<std::uint32_t>::max() / kIndexEntrySize;

struct CctxDeleter {
  void operator()(ZSTD_CCtx* ctx) const noexcept { ZSTD_freeCCtx(ctx); }
};

// The new archive with a write buffer; knows its own position, so offsets need no seek.
class OutputFile {
 public:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  // The buffer never grows past this reservation, because `write` flushes first whenever the new
  // bytes would not fit.
  explicit OutputFile(ReplacingFile file) : file_(std::move(file)) { buffer_.reserve(kBufferSize); }

  // Counts buffered bytes as well as written ones, so it is the offset at which the next `write`
  // will land.
  [[nodiscard]] std::uint64_t position() const noexcept { return position_; }

  // Appends at `position_`. With 60,000 bytes buffered, 10,000 more would exceed 65,536, so the
  // 60,000 are flushed and the 10,000 start a new buffer. On failure `position_` has not moved, so
  // the caller may treat the bytes as not added.
  tl::expected<void, IoError> write(std::span<const std::uint8_t> bytes) {
    if (buffer_.size() + bytes.size() > kBufferSize) {
      if (auto r = flush(); !r) return r;
      // The buffer is empty here, so a block this large can go straight to the file without
      // breaking the order of the bytes.
      if (bytes.size() >= kBufferSize) {
        if (auto r = file_.write_at(bytes, position_); !r) return r;
        position_ += bytes.size();
        return {};
      }
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    position_ += bytes.size();
    return {};
  }

  // Writes the buffered tail at the offset where it began; `position_` already includes these
  // bytes and stays as it is.
  tl::expected<void, IoError> flush() {
    // On failure the buffered bytes stay, so entries already accepted are not lost.
    const std::uint64_t start = position_ - buffer_.size();
    auto r = file_.write_at(buffer_, start);
    if (r) {
      buffer_.clear();
    }
    return r;
  }

  // Goes around the buffer and leaves `position_` alone. A buffered range must be flushed before
  // it is overwritten this way, or the later flush would put the old bytes back.
  tl::expected<void, IoError> write_all_at(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    return file_.write_at(bytes, offset);
  }

  // Syncs the archive and puts it in place of the target.
  tl::expected<void, IoError> commit() { return file_.commit(); }

 private:
  ReplacingFile file_;
  std::uint64_t position_ = 0;
  std::vector<std::uint8_t> buffer_;
};

// The order readers search by: namespaces by `lower_bound` over the spans, then ids by binary
// search within one span.
bool by_namespace_then_id(const SwaEntryInfo& a, const SwaEntryInfo& b) {
  if (a.namespace_ != b.namespace_) return a.namespace_ < b.namespace_;
  return a.id < b.id;
}

}  // namespace

// What the writer keeps between `create` and `finish`. Payloads go out through `file` as they are
// added, while `records` gathers their index entries in memory, in order of adding, until `finish`
// sorts and writes them. `written` holds the keys already taken. `cctx` and `scratch` are reused
// from one entry to the next.
struct SwaStreamWriter::State {
  OutputFile file;
  bool compress;
  std::vector<SwaEntryInfo> records;
  absl::flat_hash_set<std::pair<ResourceNamespace, std::uint32_t>> written;
  std::unique_ptr<ZSTD_CCtx, CctxDeleter> cctx;
  std::vector<std::uint8_t> scratch;

  State(ReplacingFile output, bool compress_on) : file(std::move(output)), compress(compress_on) {}
};

SwaStreamWriter::SwaStreamWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
// The moves and the destructor are defined here because destroying a `unique_ptr<State>` needs the
// complete type.
SwaStreamWriter::SwaStreamWriter(SwaStreamWriter&&) noexcept = default;
SwaStreamWriter& SwaStreamWriter::operator=(SwaStreamWriter&&) noexcept = default;
SwaStreamWriter::~SwaStreamWriter() = default;

DatResult<SwaStreamWriter> SwaStreamWriter::create(const std::filesystem::path& path, bool compress) {
  auto created = ReplacingFile::create(path);
  if (!created) {
    return tl::unexpected(DatError(std::move(created.error())));
  }
  auto state = std::make_unique<State>(std::move(*created), compress);
  // Placeholder header: an interrupted write leaves a file that no reader accepts.
  detail::SwaHeader placeholder;
  placeholder.magic = detail::kSwaMagic;
  placeholder.version = detail::kSwaVersion;
  // This takes up the first 24 bytes, so the first payload starts at offset 24. Its zero index
  // offset gives a metadata offset of 0, inside the header area, which `SwaReader::from_source`
  // rejects.
  if (auto r = state->file.write(placeholder.encode()); !r) {
    return tl::unexpected(DatError(std::move(r.error())));
  }
  return SwaStreamWriter(std::move(state));
}

DatResult<void> SwaStreamWriter::add(std::string_view label, std::uint32_t id, std::uint32_t file_type,
                                     std::span<const std::uint8_t> payload) {
  return add_entry(label, id, file_type, payload, false);
}

DatResult<void> SwaStreamWriter::add_pruned(std::string_view label, std::uint32_t id, std::uint32_t file_type,
                                            std::span<const std::uint8_t> payload) {
  return add_entry(label, id, file_type, payload, true);
}

// Checks the entry, claims its key, compresses if that helps, then appends the stored bytes and
// remembers their index record. Nothing reaches the file before the checks have passed, and an
// entry that fails leaves no record.
DatResult<void> SwaStreamWriter::add_entry(std::string_view label, std::uint32_t id, std::uint32_t file_type,
                                           std::span<const std::uint8_t> payload, bool pruned) {
  // The state is gone after `finish` and also after the writer has been moved from.
  if (!state_) {
    return tl::unexpected(DatError(dat_error::Other{"archive writer already finished"}));
  }
  State& s = *state_;
  auto ns = ResourceNamespace::new_(label);
  if (!ns) {
    return tl::unexpected(std::move(ns.error()));
  }
  // The index stores sizes in 32 bits and readers cap the record count; refuse what cannot be
  // represented instead of writing an archive that reads back wrong.
  if (payload.size() > std::numeric_limits<std::uint32_t>::max()) {
    return tl::unexpected(DatError(dat_error::Other{
        fmt::format("payload of {}:{:08X} is {} bytes, more than an archive entry can hold", label, id, payload.size())}));
  }
  // The limit is 4,294,967,295 / 60 = 71,582,788 records.
  if (s.records.size() >= kMaxEntries) {
    return tl::unexpected(DatError(dat_error::Other{fmt::format("archive cannot hold more than {} entries", kMaxEntries)}));
  }
  // Claiming the key and testing for a duplicate are one step, so a write that fails later has to
  // release the key again.
  if (!s.written.insert({*ns, id}).second) {
    return tl::unexpected(DatError(dat_error::DuplicateNamespacedId{std::string(label), id}));
  }

  std::uint8_t flags = pruned ? detail::kFlagPruned : 0;
  std::span<const std::uint8_t> stored = payload;
  if (s.compress) {
    if (!s.cctx) {
      // Created on first use and kept, since `ZSTD_compress2` starts a new frame on each call but
      // retains the parameters. If creation or setup fails, the next entry tries again.
      s.cctx.reset(ZSTD_createCCtx());
      // Every frame ends with the checksum of its contents, which readers verify.
      if (s.cctx && (ZSTD_isError(ZSTD_CCtx_setParameter(s.cctx.get(), ZSTD_c_compressionLevel, kCompressionLevel)) ||
                     ZSTD_isError(ZSTD_CCtx_setParameter(s.cctx.get(), ZSTD_c_checksumFlag, 1)))) {
        s.cctx.reset();
      }
    }
    // With room for the worst case, incompressible data cannot fail for lack of space.
    s.scratch.resize(ZSTD_compressBound(payload.size()));
    const bool have_context = s.cctx != nullptr;
    const std::size_t n = have_context ? ZSTD_compress2(s.cctx.get(), s.scratch.data(), s.scratch.size(),
                                                       payload.data(), payload.size())
                                       : 0;
    // The missing context is tested first because its `n` of 0 is no Zstandard error and would
    // otherwise pass for a very small frame.
    const char* failure = !have_context ? "cannot allocate a compression context"
                          : ZSTD_isError(n) ? ZSTD_getErrorName(n)
                                            : nullptr;
    // A compression failure is not an error for the caller: `stored` still refers to the payload,
    // which is written raw.
    if (failure != nullptr) {
      common::logger("sorrelwick_dat::archive")->warn("Compression failed for {}:0x{:08X}: {}", label, id, failure);
    } else if (n < payload.size()) {
      // A frame is used only if it is strictly smaller, so an empty payload stays raw. The span
      // points into `scratch` and must be written before the next entry reuses it. A pruned entry
      // shrunk from 1,000 to 400 bytes gets flags 4 | 1 = 5 and sizes 1,000 and 400.
      stored = std::span<const std::uint8_t>(s.scratch.data(), n);
      flags |= detail::kFlagCompressed;
    }
  }

  const std::uint64_t offset = s.file.position();
  if (auto r = s.file.write(stored); !r) {
    // Releases the key so that the same entry can be added again.
    s.written.erase({*ns, id});
    return tl::unexpected(DatError(std::move(r.error())));
  }
  s.records.push_back({*ns, id, file_type, offset, static_cast<std::uint32_t>(payload.size()),
                       static_cast<std::uint32_t>(stored.size()), flags});
  return {};
}

// Writes the namespace metadata, then the index, then the real header over the placeholder, and
// finally commits. The order matters: each part records positions or counts fixed by the earlier
// ones.
DatResult<void> SwaStreamWriter::finish() && {
  if (!state_) {
    return tl::unexpected(DatError(dat_error::Other{"archive writer already finished"}));
  }
  // Whatever happens below, the writer is used up; unless the archive has been put in place,
  // dropping the state drops the new file.
  const std::unique_ptr<State> state = std::move(state_);
  State& s = *state;
  auto io = [](IoError e) { return tl::unexpected(DatError(std::move(e))); };

  // Only the records move; each keeps the offset of its payload, so payloads may lie in any order.
  std::stable_sort(s.records.begin(), s.records.end(), by_namespace_then_id);

  struct Span {
    ResourceNamespace ns;
    std::uint32_t start;
    std::uint32_t count;
  };
  std::vector<Span> spans;
  // Groups the sorted records into runs of one namespace. Records A:1, A:7, B:3 give spans (A,
  // start 0, count 2) and (B, start 2, count 1), which cover the index without gaps, as
  // `read_spans` demands.
  for (std::size_t i = 0; i < s.records.size(); ++i) {
    if (spans.empty() || spans.back().ns != s.records[i].namespace_) {
      spans.push_back({s.records[i].namespace_, static_cast<std::uint32_t>(i), 0});
    }
    ++spans.back().count;
  }

  if (auto r = s.file.flush(); !r) return io(std::move(r.error()));
  const std::uint64_t metadata_offset = s.file.position();
  std::array<std::uint8_t, 4> count{};
  detail::store_u32(count.data(), static_cast<std::uint32_t>(spans.size()));
  // Written even when there are no entries: the metadata is then 4 bytes at offset 24 and the
  // index offset is 28, which the reader accepts.
  if (auto r = s.file.write(count); !r) return io(std::move(r.error()));
  for (const auto& span : spans) {
    std::array<std::uint8_t, kSpanSize> rec{};
    std::copy(span.ns.bytes().begin(), span.ns.bytes().end(), rec.begin());
    detail::store_u32(rec.data() + 32, span.start);
    detail::store_u32(rec.data() + 36, span.count);
    if (auto r = s.file.write(rec); !r) return io(std::move(r.error()));
  }
  if (auto r = s.file.flush(); !r) return io(std::move(r.error()));

  const std::uint64_t index_offset = s.file.position();
  for (const auto& record : s.records) {
    std::array<std::uint8_t, kIndexEntrySize> rec{};
    detail::encode_index_entry(record, rec.data());
    if (auto r = s.file.write(rec); !r) return io(std::move(r.error()));
  }
  // `commit` does not flush, so index records still in the buffer would be missing from the
  // archive without this.
  if (auto r = s.file.flush(); !r) return io(std::move(r.error()));

  detail::SwaHeader header;
  header.magic = detail::kSwaMagic;
  header.version = detail::kSwaVersion;
  header.entry_count = static_cast<std::uint32_t>(s.records.size());
  header.index_offset = index_offset;
  // Comes to 4 + 40 bytes per span, 84 for two spans, the exact size the reader requires.
  header.metadata_size = static_cast<std::uint32_t>(index_offset - metadata_offset);
  if (auto r = s.file.write_all_at(header.encode(), 0); !r) return io(std::move(r.error()));
  if (auto r = s.file.commit(); !r) return io(std::move(r.error()));
  return {};
}

DatResult<void> SwaWriter::add(std::string_view label, std::uint32_t id, std::uint32_t file_type,
                               std::vector<std::uint8_t> payload) {
  return insert(label, id, file_type, std::move(payload), false);
}

// Keeps the payload in memory until `write`; a duplicate key is refused and the entry already held
// stays unchanged.
DatResult<void> SwaWriter::insert(std::string_view label, std::uint32_t id, std::uint32_t file_type,
                                  std::vector<std::uint8_t> payload, bool pruned) {
  auto ns = ResourceNamespace::new_(label);
  if (!ns) {
    return tl::unexpected(std::move(ns.error()));
  }
  auto [it, inserted] = entries_.try_emplace({*ns, id}, Entry{file_type, {}, pruned});
  if (!inserted) {
    return tl::unexpected(DatError(dat_error::DuplicateNamespacedId{std::string(label), id}));
  }
  // Moved in only after the key proved new, so the map entry is first made with an empty payload.
  it->second.payload = std::move(payload);
  return {};
}

// Replays the collected entries through a `SwaStreamWriter`. If the file cannot be created, the
// entries are still held; past that point they are used up, even on failure.
DatResult<void> SwaWriter::write(const std::filesystem::path& path) && {
  auto stream = SwaStreamWriter::create(path, compress_);
  if (!stream) {
    return tl::unexpected(std::move(stream.error()));
  }
  // The map is ordered by (namespace bytes, id), so payloads land in that order.
  auto entries = std::move(entries_);
  entries_.clear();
  for (auto& [key, entry] : entries) {
    const auto label = key.first.as_str();
    auto r = entry.pruned ? stream->add_pruned(label, key.second, entry.file_type, entry.payload)
                          : stream->add(label, key.second, entry.file_type, entry.payload);
    if (!r) {
      // Returning without `finish` destroys the stream and drops the unfinished file.
      return r;
    }
    entry.payload = {};  // release each payload once it is on disk
  }
  return std::move(*stream).finish();
}

}  // namespace sorrelwick::dat
