// SPDX-License-Identifier: MIT
#include "sorrelwick/dat/dat_database.hpp"

#include <algorithm>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "dat_format.hpp"
#include "sorrelwick/dat/lrs.hpp"

namespace sorrelwick::dat {

using detail::kDatBlockLinkSize;
using detail::kDatHeaderOffset;
using detail::kDatHeaderSize;
using detail::kDatNodeBranches;
using detail::kDatNodeSize;

BinResult<DatHeader> DatHeader::read(BinaryReader& in) {
  RecordReader r(in, "DatHeader");
  DatHeader h;
  r.field("magic", h.magic)
      .field("block_size", h.block_size)
      .field("file_size", h.file_size)
      .field("dataset", h.dataset)
      .field("subset", h.subset)
      .field("free_head", h.free_head)
      .field("free_tail", h.free_tail)
      .field("free_count", h.free_count)
      .field("root_offset", h.root_offset)
      .field("new_lru", h.new_lru)
      .field("old_lru", h.old_lru)
      .field("use_lru", h.use_lru)
      .field("master_map_id", h.master_map_id)
      .field("engine_version", h.engine_version)
      .field("game_version", h.game_version)
      .field("version_string", h.version_string, [](BinaryReader& b) { return b.read_array<16>(); })
      .field("version_minor", h.version_minor);
  return r.finish(std::move(h));
}

BinResult<DatFileEntry> DatFileEntry::read(BinaryReader& in) {
  RecordReader r(in, "DatFileEntry");
  DatFileEntry e;
  r.field("bit_flags", e.bit_flags)
      .field("id", e.id)
      .field("offset", e.offset)
      .field("size", e.size)
      .field("timestamp", e.timestamp)
      .field("version", e.version);
  return r.finish(std::move(e));
}

// What the directory walk has seen so far: every node offset (a node reached twice means the
// branches form a loop or share a child, and following them again would never end).
struct DatDatabase::Walk {
  absl::flat_hash_set<std::uint32_t> visited;
  // Each node takes kDatNodeSize bytes of contents that no other node shares, so a sound file
  // cannot hold more nodes than this; past it the walk is reading overlapping garbage.
  std::uint64_t max_nodes = 0;
};

DatResult<DatDatabase> DatDatabase::new_(const std::filesystem::path& path) {
  auto file = ReadOnlyFile::open(path);
  if (!file) {
    return tl::unexpected(DatError(dat_error::PathError{path.string(), std::move(file.error())}));
  }
  return from_source(std::move(*file));
}

DatResult<DatDatabase> DatDatabase::from_source(std::shared_ptr<const FileExtPolyfill> source) {
  auto file_len = source->len_compat();
  if (!file_len) {
    return tl::unexpected(DatError(std::move(file_len.error())));
  }
  // Read what the file holds of the header, so that a short file fails naming the first field
  // it cannot give.
  const std::size_t available =
      *file_len > kDatHeaderOffset ? static_cast<std::size_t>(std::min<std::uint64_t>(kDatHeaderSize, *file_len - kDatHeaderOffset)) : 0;
  std::vector<std::uint8_t> raw(available);
  if (auto r = source->read_exact_at_compat(raw, kDatHeaderOffset); !r) {
    return tl::unexpected(DatError(std::move(r.error())));
  }
  BinaryReader in(raw);
  auto header = DatHeader::read(in);
  if (!header) {
    return tl::unexpected(DatError(std::move(header.error())));
  }

  DatDatabase db;
  db.source_ = std::move(source);
  db.header_ = *header;
  db.file_len_ = *file_len;
  if (auto r = db.read_directory(); !r) {
    return tl::unexpected(std::move(r.error()));
  }
  return db;
}

DatResult<void> DatDatabase::read_directory() {
  Walk walk;
  walk.max_nodes = file_len_ / kDatNodeSize;
  if (auto r = read_node(header_.root_offset, walk, 0); !r) {
    return r;
  }
  return check_chains_apart();
}

// Every record owns its blocks: two records starting at one block, or records holding more bytes
// in all than the file does, mean that block chains are shared, and reading every record would
// read the same blocks over and over (output growing with the square of the file). Records that
// claim more than the whole file fail on their own when read, so they are left to that.
DatResult<void> DatDatabase::check_chains_apart() const {
  absl::flat_hash_map<std::uint32_t, std::uint32_t> first_blocks;
  first_blocks.reserve(directory_.size());
  std::uint64_t total = 0;
  for (const auto& entry : sorted_entries()) {
    if (entry.size == 0 || entry.size > file_len_) continue;
    const auto [it, inserted] = first_blocks.try_emplace(entry.offset, entry.id);
    if (!inserted) {
      return tl::unexpected(DatError::corruption(fmt::format(
          "records {:08X} and {:08X} both start at block offset {}: their block chains overlap", it->second, entry.id,
          entry.offset)));
    }
    total += entry.size;
  }
  if (total > file_len_) {
    return tl::unexpected(DatError::corruption(fmt::format(
        "the records hold {} bytes in all, more than the file's {} bytes: their block chains overlap", total,
        file_len_)));
  }
  return {};
}

DatResult<void> DatDatabase::read_node(std::uint32_t offset, Walk& walk, std::size_t depth) {
  if (offset == 0) {
    return {};  // no node here: an empty directory, or an unused branch
  }
  if (!walk.visited.insert(offset).second) {
    return tl::unexpected(
        DatError::corruption(fmt::format("directory node at offset {} is reached more than once", offset)));
  }
  if (depth >= kMaxDirectoryDepth) {
    return tl::unexpected(DatError::corruption(
        fmt::format("directory nests deeper than {} levels at node offset {}", kMaxDirectoryDepth, offset)));
  }
  auto node = read_file_data(offset, static_cast<std::uint32_t>(kDatNodeSize));
  if (!node) {
    return tl::unexpected(std::move(node.error()));
  }
  if (walk.visited.size() > walk.max_nodes) {
    return tl::unexpected(DatError::corruption(
        fmt::format("directory has more nodes than a file of {} bytes can hold", file_len_)));
  }
  BinaryReader in(*node);
  std::array<std::uint32_t, kDatNodeBranches> branches{};
  for (auto& b : branches) b = *in.read_u32();  // the node buffer always holds these
  const std::uint32_t count = *in.read_u32();
  // A count above 61 fails at the first entry past the node's end, naming that entry's field.
  for (std::uint32_t i = 0; i < count; ++i) {
    auto entry = DatFileEntry::read(in);
    if (!entry) {
      return tl::unexpected(DatError(std::move(entry.error())));
    }
    directory_.insert_or_assign(entry->id, *entry);
  }

  if (branches[0] == 0) {
    return {};  // a leaf
  }
  // An inner node with n entries has n + 1 children (count <= 61 here, so they fit the slots).
  const std::size_t children = std::min<std::size_t>(std::size_t{count} + 1, kDatNodeBranches);
  for (std::size_t slot = 0; slot < children; ++slot) {
    if (auto r = read_node(branches[slot], walk, depth + 1); !r) {
      return r;
    }
  }
  return {};
}

DatResult<std::vector<std::uint8_t>> DatDatabase::read_file_data(std::uint32_t offset, std::uint32_t size) const {
  std::vector<std::uint8_t> out;
  if (size == 0) {
    return out;
  }
  // The chain's blocks are parts of the file, so it cannot hold more than the file does. Failing
  // here keeps a hostile size from allocating, and a looping chain from being read round and
  // round: below this, every block (of 5 bytes or more) pays for at least one byte read.
  if (size > file_len_) {
    return tl::unexpected(DatError(IoError::unexpected_eof()));
  }
  out.resize(size);
  std::size_t filled = 0;
  std::uint64_t block = offset;
  while (filled < out.size()) {
    std::array<std::uint8_t, kDatBlockLinkSize> link_bytes{};
    if (auto r = source_->read_exact_at_compat(link_bytes, block); !r) {
      return tl::unexpected(DatError(std::move(r.error())));
    }
    const std::uint32_t link = BinaryReader::load<std::uint32_t>(link_bytes.data());
    const std::size_t remaining = out.size() - filled;
    std::size_t take = remaining;  // the last block gives whatever is still owed
    if (link != 0) {
      if (header_.block_size <= kDatBlockLinkSize) {
        return tl::unexpected(DatError::corruption(
            fmt::format("block size {} leaves no room for contents after the link", header_.block_size)));
      }
      take = std::min<std::size_t>(remaining, header_.block_size - kDatBlockLinkSize);
    }
    if (auto r = source_->read_exact_at_compat(std::span(out).subspan(filled, take), block + kDatBlockLinkSize); !r) {
      return tl::unexpected(DatError(std::move(r.error())));
    }
    filled += take;
    block = link;  // unused when the chain is complete, even if the link is not 0
    if (link == 0) break;
  }
  return out;
}

DatResult<std::vector<std::uint8_t>> DatDatabase::get_file(std::uint32_t id) const {
  const auto it = directory_.find(id);
  if (it == directory_.end()) {
    return tl::unexpected(DatError(dat_error::NotFound{id}));
  }
  auto stored = read_file_data(it->second.offset, it->second.size);
  if (!stored || !it->second.compressed()) {
    return stored;
  }
  return decompress_lrs(*stored);
}

std::vector<DatFileEntry> DatDatabase::sorted_entries() const {
  std::vector<DatFileEntry> out;
  out.reserve(directory_.size());
  for (const auto& [id, entry] : directory_) out.push_back(entry);
  std::sort(out.begin(), out.end(), [](const DatFileEntry& a, const DatFileEntry& b) { return a.id < b.id; });
  return out;
}

}  // namespace sorrelwick::dat
