// SPDX-License-Identifier: MIT
#include "sorrelwick/scenarios/legacy_dat_writer.hpp"

#include <algorithm>
#include <span>
#include <stdexcept>

#include <fmt/format.h>

#include "sorrelwick/dat/binary_writer.hpp"
#include "sorrelwick/scenarios/dat_fixtures.hpp"

namespace sorrelwick::scenarios::fixtures {

namespace {

using dat::DatDatabase;
using dat::DatFileEntry;

// Lays out the image front to back: file chains first, then directory nodes, then the header,
// which needs the root offset and the end. The take functions move the results out, so they come
// last.
class ImageBuilder {
 public:
  explicit ImageBuilder(const LegacyDatLayout& layout) : layout_(layout) {
    // Blocks start at the first multiple of the block size past the header.
    const std::uint64_t header_end = dat::DatHeader::kOffset + dat::DatHeader::kSize;
    // Rounds up: the header ends at 400, so blocks of 1024 start at 1024 and blocks of 256 at 512.
    // No block can start at 0, which leaves 0 free to mean "no chain".
    next_block_ = (header_end + layout.block_size - 1) / layout.block_size * layout.block_size;
  }

  // Stores `contents` as a chain of whole blocks and returns its first block (0 for nothing).
  std::uint32_t write_chain(std::span<const std::uint8_t> contents) {
    if (contents.empty()) return 0;
    const std::size_t per_block = layout_.block_size - 4;
    // Rounds up as well: 2500 bytes at 1020 per block give (2500 + 1019) / 1020 = 3 blocks.
    const std::size_t blocks = (contents.size() + per_block - 1) / per_block;
    const std::uint64_t first = next_block_;
    for (std::size_t i = 0; i < blocks; ++i) {
      const std::uint64_t at = first + i * layout_.block_size;
      const bool last = i + 1 == blocks;
      out_.set_position(static_cast<std::size_t>(at));
      // The blocks of a chain lie side by side, so the next one is a block size further on; 0 ends
      // the chain.
      out_.write_u32(last ? 0 : checked_offset(at + layout_.block_size));
      const auto part = contents.subspan(i * per_block, std::min(per_block, contents.size() - i * per_block));
      out_.write_bytes(part);
      // Pad a short last block to its full size, as the game's files are made of whole blocks.
      if (out_.size() < at + layout_.block_size) {
        // Writing the block's last byte extends the output to the boundary. With 460 bytes in a
        // block at 3072, the contents end at 3536 and the zero goes to 4095.
        out_.set_position(static_cast<std::size_t>(at + layout_.block_size - 1));
        out_.write_u8(0);
      }
    }
    next_block_ = first + blocks * layout_.block_size;
    return checked_offset(first);
  }

  // Writes the node holding `entries` (sorted by id) and everything below it; returns its offset.
  std::uint32_t write_subtree(std::span<const DatFileEntry> entries) {
    const std::size_t m = layout_.max_node_entries;
    std::vector<std::uint32_t> branches;
    std::vector<DatFileEntry> own;
    if (entries.size() <= m) {
      own.assign(entries.begin(), entries.end());
    } else {
      // k children around k - 1 separating entries, the rest shared out as evenly as can be;
      // every child gets at least one entry.
      const std::size_t k = std::min(m + 1, (entries.size() + 1) / 2);
      const std::size_t rest = entries.size() - (k - 1);
      std::size_t at = 0;
      for (std::size_t i = 0; i < k; ++i) {
        // The first rest % k children take one extra: 56 entries over 5 children become 12, 11,
        // 11, 11, 11.
        const std::size_t take = rest / k + (i < rest % k ? 1 : 0);
        branches.push_back(write_subtree(entries.subspan(at, take)));
        at += take;
        // The entry after each child but the last stays in this node, so its id lies between the
        // ids of the children on either side.
        if (i + 1 < k) own.push_back(entries[at++]);
      }
    }
    dat::BinaryWriter node;
    for (std::size_t slot = 0; slot < DatDatabase::kNodeBranches; ++slot) {
      // A leaf has no branches, so its slots are all 0, including the first, which marks it as a
      // leaf.
      node.write_u32(slot < branches.size() ? branches[slot] : 0);
    }
    node.write_u32(static_cast<std::uint32_t>(own.size()));
    for (const auto& e : own) {
      // The order is the on-disk layout of an entry, six values in 24 bytes, and has to match what
      // the reader expects.
      for (std::uint32_t v : {e.bit_flags, e.id, e.offset, e.size, e.timestamp, e.version}) node.write_u32(v);
    }
    auto bytes = std::move(node).take();
    bytes.resize(DatDatabase::kNodeSize);  // unused entry slots are zero
    const std::uint32_t offset = write_chain(bytes);
    node_offsets_.push_back(offset);
    return offset;
  }

  void write_header(const dat::DatHeader& h) {
    // Goes back to the space left free before the first block. The fields follow in file order, so
    // moving one shifts those after it.
    out_.set_position(static_cast<std::size_t>(dat::DatHeader::kOffset));
    for (std::uint32_t v : {h.magic, h.block_size, h.file_size, h.dataset, h.subset, h.free_head, h.free_tail,
                            h.free_count, h.root_offset, h.new_lru, h.old_lru, h.use_lru, h.master_map_id,
                            h.engine_version, h.game_version}) {
      out_.write_u32(v);
    }
    out_.write_bytes(h.version_string);
    out_.write_u32(h.version_minor);
  }

  std::uint64_t end() const { return std::max<std::uint64_t>(next_block_, dat::DatHeader::kOffset + dat::DatHeader::kSize); }
  std::vector<std::uint32_t> take_node_offsets() { return std::move(node_offsets_); }
  std::vector<std::uint8_t> take_bytes() {
    out_.set_position(static_cast<std::size_t>(end()));
    return std::move(out_).take();
  }

 private:
  static std::uint32_t checked_offset(std::uint64_t at) {
    // Links and entry offsets are 32 bits wide; without this check a larger offset would wrap and
    // point at an earlier block.
    if (at > UINT32_MAX) throw std::invalid_argument("legacy data file would pass 4 GiB");
    return static_cast<std::uint32_t>(at);
  }

  LegacyDatLayout layout_;
  dat::BinaryWriter out_;
  // Start of the next free block, a multiple of the block size that only moves forward, so chains
  // do not overlap.
  std::uint64_t next_block_ = 0;
  std::vector<std::uint32_t> node_offsets_;
};

}  // namespace

// Takes the files by value because it sorts them; callers may pass them in any order.
LegacyDatImage write_legacy_dat(std::vector<LegacyDatFile> files, const LegacyDatLayout& layout) {
  // A block size of 4 would leave 0 content bytes per block, and write_chain divides by that
  // number.
  if (layout.block_size <= 4) {
    throw std::invalid_argument(fmt::format("block size {} leaves no room for contents", layout.block_size));
  }
  // With one entry per node, two entries would give k = 1, and write_subtree would call itself
  // with the same two entries without end.
  if (layout.max_node_entries < 2 || layout.max_node_entries > DatDatabase::kNodeMaxEntries) {
    throw std::invalid_argument(fmt::format("a node holds 2 to 61 entries, not {}", layout.max_node_entries));
  }
  std::sort(files.begin(), files.end(), [](const LegacyDatFile& a, const LegacyDatFile& b) { return a.id < b.id; });
  // Looking at neighbours is enough, since sorting has put equal ids side by side.
  if (std::adjacent_find(files.begin(), files.end(), [](const LegacyDatFile& a, const LegacyDatFile& b) {
        return a.id == b.id;
      }) != files.end()) {
    throw std::invalid_argument("legacy data file ids must be distinct");
  }

  LegacyDatImage image;
  ImageBuilder builder(layout);
  std::vector<DatFileEntry> entries;
  for (const auto& f : files) {
    const auto stored = f.compressed ? compress_lrs(f.contents) : f.contents;
    DatFileEntry e;
    e.bit_flags = f.compressed ? DatFileEntry::kCompressed : 0;
    e.id = f.id;
    e.offset = builder.write_chain(stored);
    // The size after compression, which is the number of bytes to read from the chain. Empty plain
    // contents give size 0 and offset 0.
    e.size = static_cast<std::uint32_t>(stored.size());
    e.timestamp = f.timestamp;
    e.version = f.version;
    entries.push_back(e);
    image.entries.emplace(e.id, e);
  }
  // The entries are already in id order, as write_subtree needs, because the loop followed the
  // sorted files.
  const std::uint32_t root = entries.empty() ? 0 : builder.write_subtree(entries);

  auto& h = image.header;
  h.magic = 0x00005442;
  h.block_size = layout.block_size;
  h.root_offset = root;
  // A last block that ends exactly at 4 GiB still has a valid offset, but the end itself would be
  // cut to 0, so it is held at the largest 32-bit value.
  h.file_size = static_cast<std::uint32_t>(std::min<std::uint64_t>(builder.end(), UINT32_MAX));
  builder.write_header(h);
  image.node_offsets = builder.take_node_offsets();
  image.bytes = builder.take_bytes();
  return image;
}

}  // namespace sorrelwick::scenarios::fixtures
