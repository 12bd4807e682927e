// SPDX-License-Identifier: MIT
// The replaced global allocation operators of the benchmark suite (see heap_counter.hpp). Every
// form of operator new and delete that the standard library may call without alignment ends up
// here, so the counters see all of them; over-aligned allocations are not counted.

#include "heap_counter.hpp"

#include <malloc.h>

#include <cstdlib>
#include <new>

// The operators pair malloc with free on purpose; GCC cannot see that through inlined standard
// containers and warns.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace sorrelwick::bench {
std::atomic<std::int64_t> live_heap_bytes{0};
std::atomic<std::uint64_t> heap_allocations{0};
}  // namespace sorrelwick::bench

namespace {
void* counted_allocation(std::size_t size) noexcept {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) {
    sorrelwick::bench::heap_allocations.fetch_add(1, std::memory_order_relaxed);
    sorrelwick::bench::live_heap_bytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p)),
                                                 std::memory_order_relaxed);
  }
  return p;
}
}  // namespace

void* operator new(std::size_t size) {
  void* p = counted_allocation(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) {
  void* p = counted_allocation(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_allocation(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted_allocation(size); }

void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  sorrelwick::bench::live_heap_bytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)),
                                               std::memory_order_relaxed);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }
