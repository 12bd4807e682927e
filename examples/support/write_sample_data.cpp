// SPDX-License-Identifier: MIT
// Writes a small pair of data files for the examples to load, into the directory given:
// portal.dat, a legacy data file with sample skill, spell and experience tables and the sample
// region, and assets.swa, the archive built from it with an empty motion kinematics asset.
// Not an example itself: the test suite runs it once before the examples that read data.

#include <cstdio>
#include <cstring>
#include <exception>

#include "sorrelwick/fixtures/sample_data.hpp"

namespace {

constexpr const char* kUsage =
    "usage: write_sample_data DIR\n"
    "Writes DIR/portal.dat (a legacy data file with sample skill, spell and experience tables and the\n"
    "sample region) and DIR/assets.swa (the archive built from it, with an empty motion kinematics\n"
    "asset), creating DIR when needed.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // An option is never taken for a directory name ("--help" once made a folder of that name).
  if (argc != 2 || argv[1][0] == '-') {
    if (argc == 2) std::fprintf(stderr, "write_sample_data: unknown option %s\n", argv[1]);
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    sorrelwick::fixtures::write_sample_data(argv[1], {.with_region = true});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "write_sample_data: %s\n", e.what());
    return 1;
  }
  return 0;
}
