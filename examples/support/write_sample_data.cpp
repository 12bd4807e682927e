// SPDX-License-Identifier: MIT
// Writes a small pair of data files for the examples to load, into the directory given:
// portal.dat, a legacy data file with sample skill, spell and experience tables and the sample
// region, and assets.swa, the archive built from it with an empty motion kinematics asset.
// Not an example itself: the test suite runs it once before the examples that read data.

#include <cstdio>
#include <exception>

#include "sorrelwick/fixtures/sample_data.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  try {
    sorrelwick::fixtures::write_sample_data(argv[1], {.with_region = true});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
