// SPDX-License-Identifier: MIT
#pragma once

// The payload of a snapshot on its own, before compression and without the header: for the
// benchmarks that measure encoding and decoding apart from Zstandard.

#include <cstdint>
#include <span>
#include <vector>

#include "sorrelwick/world/snapshot.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace sorrelwick::world::snapshot::detail {

/// The records of `world`, as `save` compresses them.
[[nodiscard]] std::vector<std::uint8_t> encode_payload(const state::WorldState& world);
/// Reads the records of `payload` into `world` (a fresh world over the snapshot's tables), as
/// `restore` does after decompressing; the instants of bodies are taken as written on the
/// host-set clock's line when `host_line`, else relative to now.
[[nodiscard]] SnapshotResult<void> decode_payload(std::span<const std::uint8_t> payload, state::WorldState& world,
                                                  bool host_line);

}  // namespace sorrelwick::world::snapshot::detail
