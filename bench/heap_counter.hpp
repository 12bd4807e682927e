#pragma once

// Replaces the global allocation operators of a benchmark executable so it can report heap use:
// the live bytes (as the allocator reports them usable) and the number of allocations. Include it
// from exactly one source file of a benchmark (each benchmark is one file).

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

// The operators pair malloc with free on purpose; GCC cannot see that through inlined standard
// containers and warns.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace sorrelwick::bench {
inline std::atomic<std::int64_t> live_heap_bytes{0};
inline std::atomic<std::uint64_t> heap_allocations{0};
}  // namespace sorrelwick::bench

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  sorrelwick::bench::heap_allocations.fetch_add(1, std::memory_order_relaxed);
  sorrelwick::bench::live_heap_bytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p)),
                                               std::memory_order_relaxed);
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  sorrelwick::bench::live_heap_bytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)),
                                               std::memory_order_relaxed);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
