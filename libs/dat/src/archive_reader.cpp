// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>
#include <limits>
#include <memory>

#include <zstd.h>
#include <zstd_errors.h>

#include "archive_format.hpp"
#include "sorrelwick/dat/archive.hpp"

namespace sorrelwick::dat {

using detail::kHeaderSize;
using detail::kIndexEntrySize;
using detail::kSpanSize;

namespace {

DatError corruption(std::string message) { return DatError::corruption(std::move(message)); }

// Validates the namespace metadata: spans strictly ascending by namespace, tiling the index from
// record 0 and covering exactly `entry_count` records.
DatResult<std::vector<SwaNamespaceIndexEntry>> read_spans(const FileExtPolyfill& source, std::uint64_t offset,
                                                          std::uint32_t metadata_size,
                                                          std::uint32_t entry_count) {
  std::vector<SwaNamespaceIndexEntry> spans;
  if (metadata_size == 0) {
    return spans;
  }
  // metadata_size is below the file length here (the index range check came first), so this
  // allocation is bounded by the file itself.
  std::vector<std::uint8_t> bytes(metadata_size);
  if (auto r = source.read_exact_at_compat(bytes, offset); !r) {
    return tl::unexpected(DatError(std::move(r.error())));
  }
  if (bytes.size() < 4) {
    return tl::unexpected(DatError(BinReadError::io(IoError::unexpected_eof(), 0)));
  }
  const std::uint32_t n = detail::load_u32(bytes.data());
  const std::uint64_t required = 4 + std::uint64_t{kSpanSize} * n;
  if (required != metadata_size) {
    return tl::unexpected(corruption(fmt::format(
        "SWA metadata size mismatch: header says {}, metadata contents require {}", metadata_size, required)));
  }
  spans.reserve(n);
  std::uint32_t expected_start = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint8_t* rec = bytes.data() + 4 + std::size_t{kSpanSize} * i;
    auto ns = ResourceNamespace::from_bytes(std::span<const std::uint8_t, ResourceNamespace::kMaxLen>(
        rec, ResourceNamespace::kMaxLen));
    if (!ns) {
      return tl::unexpected(std::move(ns.error()));
    }
    if (!spans.empty() && !(spans.back().namespace_ < *ns)) {
      return tl::unexpected(corruption("SWA namespace metadata is not strictly sorted"));
    }
    const std::uint32_t start = detail::load_u32(rec + 32);
    const std::uint32_t count = detail::load_u32(rec + 36);
    if (start != expected_start) {
      return tl::unexpected(corruption(fmt::format(
          "SWA namespace metadata is not contiguous: expected start {}, found {}", expected_start, start)));
    }
    if (count > std::numeric_limits<std::uint32_t>::max() - start) {
      return tl::unexpected(corruption("SWA namespace span overflow"));
    }
    const std::uint32_t end = start + count;
    if (end > entry_count) {
      return tl::unexpected(
          corruption(fmt::format("SWA namespace span exceeds total entry count ({} > {})", end, entry_count)));
    }
    spans.push_back({*ns, start, count});
    expected_start = end;
  }
  if (expected_start != entry_count) {
    return tl::unexpected(corruption(fmt::format(
        "SWA namespace metadata covered {} entries but header declares {}", expected_start, entry_count)));
  }
  return spans;
}

// Binary search of the index over a span's inclusive range [lo, hi] for the record of `id`: the
// probe is the middle of the range, ids compare as unsigned numbers. `id_at(probe, lo, hi)` gives
// the id of record `probe`, the range being [lo, hi] at that moment. Returns the record's position.
template <class IdAt>
DatResult<std::optional<std::uint32_t>> search_index(std::uint32_t lo, std::uint32_t hi, std::uint32_t id,
                                                     IdAt&& id_at) {
  while (lo <= hi) {
    const std::uint32_t probe = lo + (hi - lo) / 2;
    const DatResult<std::uint32_t> probed = id_at(probe, lo, hi);
    if (!probed) {
      return tl::unexpected(std::move(probed.error()));
    }
    if (*probed < id) {
      lo = probe + 1;
    } else if (*probed > id) {
      if (probe == lo) {
        break;  // hi would fall below lo (and possibly wrap below 0)
      }
      hi = probe - 1;
    } else {
      return std::optional<std::uint32_t>(probe);
    }
  }
  return std::optional<std::uint32_t>();
}

}  // namespace

DatResult<SwaReader> SwaReader::open(const std::filesystem::path& path, SwaOpenOptions options) {
  auto file = ReadOnlyFile::open(path);
  if (!file) {
    return tl::unexpected(DatError(dat_error::PathError{path.string(), std::move(file.error())}));
  }
  if (!options.whole_file) {
    return from_source(std::move(*file), options);
  }
  // The whole file, read once: the same checks then run over the bytes in memory.
  const auto len = (*file)->len_compat();
  if (!len) {
    return tl::unexpected(DatError(std::move(len.error())));
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*len));
  if (auto r = (*file)->read_exact_at_compat(bytes, 0); !r) {
    return tl::unexpected(DatError(std::move(r.error())));
  }
  return from_source(std::make_shared<MemorySource>(std::move(bytes)), {.index = SwaIndexMode::InMemory});
}

DatResult<SwaReader> SwaReader::from_source(std::shared_ptr<const FileExtPolyfill> source, SwaOpenOptions options) {
  std::array<std::uint8_t, kHeaderSize> raw{};
  if (auto r = source->read_exact_at_compat(raw, 0); !r) {
    return tl::unexpected(DatError(std::move(r.error())));
  }
  const auto header = detail::SwaHeader::decode(raw);
  if (header.magic != detail::kSwaMagic) {
    return tl::unexpected(DatError(dat_error::InvalidMagic{"SWA"}));
  }
  if (header.version != detail::kSwaVersion) {
    return tl::unexpected(DatError(dat_error::UnsupportedVersion{header.version}));
  }
  auto file_len = source->len_compat();
  if (!file_len) {
    return tl::unexpected(DatError(std::move(file_len.error())));
  }
  if (header.entry_count > std::numeric_limits<std::uint32_t>::max() / kIndexEntrySize) {
    return tl::unexpected(corruption("SWA index size overflow"));
  }
  const std::uint64_t index_len = std::uint64_t{header.entry_count} * kIndexEntrySize;
  if (header.index_offset > std::numeric_limits<std::uint64_t>::max() - index_len) {
    return tl::unexpected(corruption("SWA index range overflow"));
  }
  const std::uint64_t index_end = header.index_offset + index_len;
  if (index_end > *file_len) {
    return tl::unexpected(
        corruption(fmt::format("SWA index extends beyond file size ({} > {})", index_end, *file_len)));
  }
  if (header.metadata_size > header.index_offset) {
    return tl::unexpected(corruption("SWA metadata offset underflow"));
  }
  const std::uint64_t metadata_offset = header.index_offset - header.metadata_size;
  if (metadata_offset < kHeaderSize) {
    return tl::unexpected(corruption(fmt::format("SWA metadata offset {} is within header area", metadata_offset)));
  }
  if (header.entry_count != 0 && header.metadata_size == 0) {
    return tl::unexpected(corruption("SWA v2 archives with entries must include namespace metadata"));
  }
  auto spans = read_spans(*source, metadata_offset, header.metadata_size, header.entry_count);
  if (!spans) {
    return tl::unexpected(std::move(spans.error()));
  }

  SwaReader reader;
  if (options.index == SwaIndexMode::InMemory) {
    // The index lies inside the file (checked above), so the file's own bytes pay for this. Its
    // records are only copied here: each is decoded and checked when a lookup reaches it.
    auto index = std::make_shared<ByteBuffer>(index_len);
    if (auto r = source->read_exact_at_compat(*index, header.index_offset); !r) {
      return tl::unexpected(DatError(std::move(r.error())));
    }
    auto ids = std::make_shared<std::vector<std::uint32_t>>(header.entry_count);
    for (std::uint32_t k = 0; k < header.entry_count; ++k) {
      (*ids)[k] = detail::SwaIndexLookup::decode(
                      std::span<const std::uint8_t, kIndexEntrySize>(index->data() + std::size_t{k} * kIndexEntrySize,
                                                                      kIndexEntrySize))
                      .id;
    }
    reader.index_ = std::move(index);
    reader.index_ids_ = std::move(ids);
  }
  // Bytes in memory never change after the source is made, so lookups may read them in place.
  if (const auto* memory = dynamic_cast<const MemorySource*>(source.get())) reader.memory_ = &memory->bytes();
  reader.source_ = std::move(source);
  reader.version_ = header.version;
  reader.entry_count_ = header.entry_count;
  reader.index_offset_ = header.index_offset;
  reader.metadata_size_ = header.metadata_size;
  reader.file_len_ = *file_len;
  reader.spans_ = std::move(*spans);
  return reader;
}

DatResult<SwaReader::Located> SwaReader::locate(std::string_view label, std::uint32_t id) const {
  auto ns = ResourceNamespace::new_(label);
  if (!ns) {
    return tl::unexpected(std::move(ns.error()));
  }
  const auto not_found = [id] { return tl::unexpected(DatError(dat_error::NotFound{id})); };
  const auto span = std::lower_bound(spans_.begin(), spans_.end(), *ns,
                                     [](const SwaNamespaceIndexEntry& s, const ResourceNamespace& key) {
                                       return s.namespace_ < key;
                                     });
  if (span == spans_.end() || span->namespace_ != *ns) {
    return not_found();
  }
  if (span->entry_count == 0 || span->start_index > std::numeric_limits<std::uint32_t>::max() - (span->entry_count - 1)) {
    return not_found();
  }

  const std::uint32_t lo = span->start_index;
  const std::uint32_t hi = span->start_index + (span->entry_count - 1);
  const auto decode = [](const std::uint8_t* record) {
    return detail::SwaIndexLookup::decode(std::span<const std::uint8_t, kIndexEntrySize>(record, kIndexEntrySize));
  };
  std::optional<detail::SwaIndexLookup> found;
  if (index_) {
    // The ids are searched in their own table (4 bytes a record, so the probes stay in cache);
    // only the record found is decoded.
    const auto searched = search_index(lo, hi, id, [this](std::uint32_t probe, std::uint32_t, std::uint32_t) {
      return DatResult<std::uint32_t>((*index_ids_)[probe]);
    });
    if (!searched) {
      return tl::unexpected(std::move(searched.error()));
    }
    if (*searched) found = decode(index_->data() + std::size_t{**searched} * kIndexEntrySize);
  } else {
    // While the range is wide, each probe reads one record; once it fits in 16 KiB, the rest of
    // the search reads the whole range at once and goes on in memory. The probes, and so the
    // answers, are the same. Each read is a system call costing about as much as copying a few
    // KiB, so the last four or five probes are cheaper as one read than one by one.
    constexpr std::uint32_t kBatchRecords = 16384 / kIndexEntrySize;
    // Only the part a read has filled is ever decoded.
    std::array<std::uint8_t, kIndexEntrySize * kBatchRecords> raw;
    std::uint32_t batch_first = 0;  // index of the first record held in `raw`
    std::uint32_t batch_count = 0;  // records held in `raw`
    const auto searched =
        search_index(lo, hi, id, [&](std::uint32_t probe, std::uint32_t from, std::uint32_t to) -> DatResult<std::uint32_t> {
          if (probe < batch_first || probe - batch_first >= batch_count) {
            const bool whole_range = to - from < kBatchRecords;
            batch_first = whole_range ? from : probe;
            batch_count = whole_range ? to - from + 1 : 1;
            const auto want = std::span(raw).first(std::size_t{batch_count} * kIndexEntrySize);
            if (auto r = source_->read_exact_at_compat(want, index_offset_ + std::uint64_t{batch_first} * kIndexEntrySize);
                !r) {
              return tl::unexpected(DatError(std::move(r.error())));
            }
          }
          return decode(raw.data() + std::size_t{probe - batch_first} * kIndexEntrySize).id;
        });
    if (!searched) {
      return tl::unexpected(std::move(searched.error()));
    }
    // The record found was the last probe, so it is still in `raw`.
    if (*searched) found = decode(raw.data() + std::size_t{**searched - batch_first} * kIndexEntrySize);
  }
  if (!found) {
    return not_found();
  }

  const auto& e = *found;
  if (e.offset > std::numeric_limits<std::uint64_t>::max() - e.comp_size) {
    return tl::unexpected(corruption(
        fmt::format("Entry offset overflow for 0x{:08X}: offset {} + comp_size {}", id, e.offset, e.comp_size)));
  }
  if (e.offset + e.comp_size > file_len_) {
    return tl::unexpected(corruption(fmt::format("Entry range out of bounds for 0x{:08X}: offset {} + comp_size {} > file_len {}",
                                                 id, e.offset, e.comp_size, file_len_)));
  }
  return Located{e.offset, e.uncompressed_size, e.comp_size, (e.flags & detail::kFlagCompressed) != 0};
}

namespace {

std::string entry_name(std::string_view label, std::uint32_t id) { return fmt::format("{}:{:08X}", label, id); }

DatError checksum_mismatch(std::string_view label, std::uint32_t id) {
  return corruption(fmt::format("entry {} fails its checksum: its stored bytes are damaged", entry_name(label, id)));
}

DatError size_mismatch(std::uint32_t id, std::uint64_t expected, std::uint64_t got) {
  return corruption(fmt::format("Decompressed size mismatch for 0x{:08X}: expected {}, got {}", id, expected, got));
}

struct DctxDeleter {
  void operator()(ZSTD_DCtx* ctx) const noexcept { ZSTD_freeDCtx(ctx); }
};

}  // namespace

template <class Buffer>
DatResult<void> SwaReader::read_entry(std::string_view label, std::uint32_t id, Buffer& out) const {
  const auto found = locate(label, id);
  if (!found) {
    return tl::unexpected(std::move(found.error()));
  }
  const Located& e = *found;
  // A raw entry's payload is its stored bytes, whatever its size field says.
  if ((e.compressed ? e.size : e.stored) > max_entry_size_) {
    return tl::unexpected(DatError(dat_error::Other{
        fmt::format("entry {} holds {} bytes ({} stored), more than the reader's limit of {} bytes",
                    entry_name(label, id), e.size, e.stored, max_entry_size_)}));
  }
  if (!e.compressed) {
    out.resize(e.stored);
    if (auto r = source_->read_exact_at_compat(out, e.offset); !r) {
      return tl::unexpected(DatError(std::move(r.error())));
    }
    return {};
  }
  // Bytes already in memory are decompressed where they lie; otherwise the frame is read into a
  // buffer of its own, which is only read through and so need not be zeroed first.
  std::span<const std::uint8_t> stored;
  std::unique_ptr<std::uint8_t[]> frame;
  if (memory_ != nullptr && e.offset <= memory_->size() && e.stored <= memory_->size() - e.offset) {
    stored = std::span<const std::uint8_t>(*memory_).subspan(static_cast<std::size_t>(e.offset), e.stored);
  } else {
    frame = std::make_unique_for_overwrite<std::uint8_t[]>(e.stored);
    const std::span<std::uint8_t> read(frame.get(), e.stored);
    if (auto r = source_->read_exact_at_compat(read, e.offset); !r) {
      return tl::unexpected(DatError(std::move(r.error())));
    }
    stored = read;
  }
  detail::ZstdFailure why{};
  if (!detail::decompress_zstd_frame_into(stored, e.size, out, why)) {
    if (why == detail::ZstdFailure::Checksum) return tl::unexpected(checksum_mismatch(label, id));
    return tl::unexpected(DatError(dat_error::DecompressionFailed{id}));
  }
  if (out.size() != e.size) {
    return tl::unexpected(size_mismatch(id, e.size, out.size()));
  }
  return {};
}

DatResult<std::vector<std::uint8_t>> SwaReader::get_file_in_namespace(std::string_view label,
                                                                      std::uint32_t id) const {
  std::vector<std::uint8_t> out;
  if (auto r = read_entry(label, id, out); !r) {
    return tl::unexpected(std::move(r.error()));
  }
  return out;
}

DatResult<std::size_t> SwaReader::read_into(std::string_view label, std::uint32_t id, ByteBuffer& out) const {
  if (auto r = read_entry(label, id, out); !r) {
    out.clear();
    return tl::unexpected(std::move(r.error()));
  }
  return out.size();
}

DatResult<void> SwaReader::read_in_pieces(std::string_view label, std::uint32_t id, const PieceSink& sink) const {
  const auto found = locate(label, id);
  if (!found) {
    return tl::unexpected(std::move(found.error()));
  }
  const Located& e = *found;
  constexpr std::size_t kPiece = std::size_t{1} << 17;
  // Large enough for any frame this library writes (level 3 never uses a wider window).
  constexpr int kWindowLogMax = 23;
  std::vector<std::uint8_t> in_piece(std::min<std::size_t>(kPiece, e.stored));
  std::unique_ptr<ZSTD_DCtx, DctxDeleter> dctx;
  std::vector<std::uint8_t> out_piece;
  if (e.compressed) {
    dctx.reset(ZSTD_createDCtx());
    if (!dctx || ZSTD_isError(ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, kWindowLogMax))) {
      return tl::unexpected(DatError(dat_error::DecompressionFailed{id}));
    }
    out_piece.resize(kPiece);
  }
  std::uint64_t produced = 0;
  std::size_t pending = 1;  // non-zero while the frame is incomplete
  for (std::uint64_t done = 0; done < e.stored;) {
    const auto piece = std::span(in_piece).first(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, e.stored - done)));
    if (auto r = source_->read_exact_at_compat(piece, e.offset + done); !r) {
      return tl::unexpected(DatError(std::move(r.error())));
    }
    done += piece.size();
    if (!e.compressed) {
      if (auto r = sink(piece); !r) return r;
      continue;
    }
    ZSTD_inBuffer in{piece.data(), piece.size(), 0};
    ZSTD_outBuffer out{out_piece.data(), out_piece.size(), 0};
    do {
      out.pos = 0;
      pending = ZSTD_decompressStream(dctx.get(), &out, &in);
      if (ZSTD_isError(pending)) {
        if (ZSTD_getErrorCode(pending) == ZSTD_error_checksum_wrong) return tl::unexpected(checksum_mismatch(label, id));
        return tl::unexpected(DatError(dat_error::DecompressionFailed{id}));
      }
      produced += out.pos;
      if (produced > e.size) return tl::unexpected(size_mismatch(id, e.size, produced));
      if (out.pos != 0) {
        if (auto r = sink(std::span<const std::uint8_t>(out_piece.data(), out.pos)); !r) return r;
      }
    } while (pending != 0 && (in.pos < in.size || out.pos == out.size));
    if (pending == 0 && (in.pos < in.size || done < e.stored)) {
      return tl::unexpected(DatError(dat_error::DecompressionFailed{id}));  // bytes after the frame
    }
  }
  if (e.compressed && pending != 0) {
    return tl::unexpected(DatError(dat_error::DecompressionFailed{id}));  // the frame stops short
  }
  if (e.compressed && produced != e.size) {
    return tl::unexpected(size_mismatch(id, e.size, produced));
  }
  return {};
}

DatResult<std::vector<SwaEntryInfo>> SwaReader::entries() const {
  std::vector<SwaEntryInfo> out;
  if (entry_count_ == 0) {
    return out;
  }
  // Opening checked that the whole index lies inside the file, so this buffer is paid for by
  // the file's own bytes.
  ByteBuffer read;
  if (!index_) {
    read.resize(std::size_t{entry_count_} * kIndexEntrySize);
    if (auto r = source_->read_exact_at_compat(read, index_offset_); !r) {
      return tl::unexpected(DatError(std::move(r.error())));
    }
  }
  const ByteBuffer& raw = index_ ? *index_ : read;
  out.reserve(entry_count_);
  // The spans tile the index (checked at opening), so each record takes its span's namespace,
  // the label under which `get_file_in_namespace` finds it.
  for (const auto& span : spans_) {
    for (std::uint32_t k = 0; k < span.entry_count; ++k) {
      const std::uint8_t* rec = raw.data() + std::size_t{span.start_index + k} * kIndexEntrySize;
      const auto e = detail::SwaIndexLookup::decode(std::span<const std::uint8_t, kIndexEntrySize>(rec, kIndexEntrySize));
      out.push_back({span.namespace_, e.id, detail::load_u32(rec + 36), e.offset, e.uncompressed_size, e.comp_size,
                     e.flags});
    }
  }
  return out;
}

}  // namespace sorrelwick::dat
