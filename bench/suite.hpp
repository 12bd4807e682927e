// SPDX-License-Identifier: MIT
#pragma once

// Included ahead of every source of the benchmark suite (see CMakeLists.txt). The suite is one
// executable with one main (Google Benchmark's); a source written as a standalone benchmark may
// still end in BENCHMARK_MAIN(), which here expands to nothing instead of a second main.

#include <benchmark/benchmark.h>

#undef BENCHMARK_MAIN
#define BENCHMARK_MAIN() static_assert(true, "the suite has one main")
