// SPDX-License-Identifier: MIT
// One evaluation allocates only the result's object list. Counted by replacing the global
// allocation functions for this test program; the count is per thread, so other threads' work
// (the test framework's) cannot disturb it.

#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "sorrelwick/dat/sample_region.hpp"
#include "sorrelwick/world/sky/sky_eval.hpp"

namespace {
thread_local std::size_t t_allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  ++t_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Every form that can pair with the deletes below is replaced too: the library allocates some
// buffers with the nothrow form (std::stable_sort's), and a sanitizer reports memory from its own
// operator new released through free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++t_allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace sorrelwick::world::sky {
namespace {

TEST(SkyEvalAllocation, OneEvaluationAllocatesOnlyTheObjectList) {
  const dat::Region region = dat::sample_region();
  const dat::SkyDesc& sky = *region.sky_desc;
  SkyEvalState state(kGameEpochUnix);
  // Across a day and a date change (the day group is chosen again), with and without the
  // time-of-day override.
  const double start = kGameEpochUnix + 1'000'000.0;
  for (int i = 0; i < 40; ++i) {
    const double now = start + i * 400.0;
    state.time_of_day_override.reset();
    if (i % 3 == 0) state.time_of_day_override = static_cast<float>(i) / 40.0f;
    const std::size_t before = t_allocations;
    const auto snapshot = state.evaluate(sky, region.game_time, now);
    const std::size_t allocations = t_allocations - before;
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(allocations, 1u) << "evaluation " << i;
    ASSERT_EQ(snapshot->objects.capacity(), snapshot->objects.size());
  }
  // A day group without objects allocates nothing at all.
  dat::SkyDesc bare;
  bare.day_groups.resize(1);
  const std::size_t before = t_allocations;
  ASSERT_TRUE(state.evaluate(bare, region.game_time, start));
  EXPECT_EQ(t_allocations - before, 0u);
}

}  // namespace
}  // namespace sorrelwick::world::sky
