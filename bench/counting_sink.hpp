// SPDX-License-Identifier: MIT
#pragma once

// Where a benchmark's replay writes its events: counts the bytes and keeps none, as a pipe to a
// consumer would, so that the figure is the replay's and not a growing string's.

#include <cstddef>
#include <streambuf>

namespace sorrelwick::bench {

class CountingSink : public std::streambuf {
 public:
  std::size_t bytes = 0;

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    bytes += static_cast<std::size_t>(n);
    return n;
  }
  int_type overflow(int_type c) override {
    ++bytes;
    return traits_type::not_eof(c);
  }
};

}  // namespace sorrelwick::bench
