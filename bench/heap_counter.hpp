// SPDX-License-Identifier: MIT
#pragma once

// Heap use of the benchmark suite: the global allocation operators are replaced once for the
// whole executable (heap_counter.cpp) and keep these two counters, which a benchmark reads
// before and after the work it measures. The counts cover every thread of the process.

#include <atomic>
#include <cstdint>

namespace sorrelwick::bench {
/// Bytes live on the heap, as the allocator reports them usable.
extern std::atomic<std::int64_t> live_heap_bytes;
/// Allocations made since the start of the process.
extern std::atomic<std::uint64_t> heap_allocations;
}  // namespace sorrelwick::bench
