// SPDX-License-Identifier: MIT
// Arbitrary bytes as a snapshot, into `snapshot::restore` (over the synthetic tables) and
// `snapshot::read_info`. Neither may crash, leak or hit undefined behaviour, and:
// - every error's text is one non-empty line;
// - a snapshot that restores also has its header read by `read_info`;
// - a restored world saves again, that snapshot restores again, and on the host-set clock saving
//   the second world gives the same bytes as the first save (whatever the decoder accepts is a
//   world the format can carry exactly).
// Any violation aborts, which libFuzzer reports with the input.
//
// The header's check and the frame's checksum would stop almost every mutation at the door, so
// the first byte of the input says how the rest is read:
//   0 (and anything but 1 or 2): the rest is the snapshot, as it is;
//   1: the rest is the snapshot with its header check recomputed, so that mutated header fields
//      reach the checks after it;
//   2: the rest is a 104-byte header followed by the payload uncompressed: the payload is framed
//      as `save` frames it (level 3, content checksum) and the header's sizes and check are
//      filled in, so that mutated records reach the decoder.
// The seeds (make_snapshot_fuzz_seeds) are snapshots of the golden sessions in forms 0 and 2.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sorrelwick/common/digest.hpp"
#include "sorrelwick/dat/binary_writer.hpp"
#include "sorrelwick/dat/zstd_frame.hpp"
#include "sorrelwick/world/snapshot.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace {

using namespace sorrelwick;
namespace snap = world::snapshot;

constexpr std::size_t kHeaderBytes = 104;

[[noreturn]] void fail(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "snapshot_restore_fuzz: %.*s\n  %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

void check_error(const snap::SnapshotError& e) {
  const std::string text = e.to_string();
  if (text.empty()) fail("an error without a text");
  if (text.find('\n') != std::string::npos) fail("an error of more than one line", text);
}

void write_check(std::vector<std::uint8_t>& bytes) {
  const common::Digest128 d = common::digest_of(std::span<const std::uint8_t>(bytes.data(), 96));
  std::memcpy(bytes.data() + 96, d.data(), 8);
}

void check(std::span<const std::uint8_t> bytes) {
  const auto info = snap::read_info(bytes);
  if (!info) check_error(info.error());
  auto world = snap::restore(bytes);
  if (!world) {
    check_error(world.error());
    return;
  }
  if (!info) fail("a snapshot restores but its header does not read", info.error().to_string());

  const auto first = snap::save(*world);
  auto again = snap::restore(first);
  if (!again) fail("the snapshot of a restored world does not restore", again.error().to_string());
  if (world->host_clock_secs()) {
    const auto second = snap::save(*again);
    if (second != first) fail("save, restore, save of a restored world changed the bytes");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t form = data[0];
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  if (form == 1 && rest.size() >= kHeaderBytes) {
    std::vector<std::uint8_t> bytes(rest.begin(), rest.end());
    write_check(bytes);
    check(bytes);
  } else if (form == 2 && rest.size() >= kHeaderBytes) {
    const auto payload = rest.subspan(kHeaderBytes);
    const std::vector<std::uint8_t> frame = dat::compress_zstd_frame(payload);
    std::vector<std::uint8_t> bytes(rest.begin(), rest.begin() + kHeaderBytes);
    dat::BinaryWriter::store(bytes.data() + 80, static_cast<std::uint64_t>(payload.size()));
    dat::BinaryWriter::store(bytes.data() + 88, static_cast<std::uint64_t>(frame.size()));
    write_check(bytes);
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    check(bytes);
  } else {
    check(rest);
  }
  return 0;
}
