// SPDX-License-Identifier: MIT
// Arbitrary bytes as a replay stream, the way `sorrelwick replay` and hosts read sessions.
// - Every line is parsed on its own. A parse either fails with the number of the line it was
//   given, or gives a line whose written form parses again and writes the same bytes (the
//   written form is canonical, so a second round trip must not move; comparing bytes rather
//   than values keeps NaN payloads honest).
// - The whole input is then replayed into a synthetic world with `keep_going`, so every line
//   that parses is applied: messages through the complete handler chain, clock lines, ticks,
//   physics steps and player seeds. Whatever the lines say, applying them must not fail.
// Any violation aborts, which libFuzzer reports with the input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "sorrelwick/replay/format.hpp"
#include "sorrelwick/replay/replayer.hpp"
#include "sorrelwick/world/state/world_state.hpp"

namespace {

using namespace sorrelwick;

[[noreturn]] void fail(std::string_view what, std::string_view line) {
  std::fprintf(stderr, "replay_lines_fuzz: %.*s\n  line: %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(line.size()), line.data());
  std::abort();
}

void check_line(replay::LineParser& parser, std::string_view text, std::size_t number) {
  auto parsed = parser.parse(text, number);
  if (!parsed) {
    if (parsed.error().line != number) fail("an error names another line than the one parsed", text);
    if (parsed.error().to_string().empty()) fail("an error without a text", text);
    return;
  }
  fmt::memory_buffer first;
  replay::write_line(first, *parsed);
  const std::string written(first.data(), first.size());
  auto again = parser.parse(written, number);
  if (!again) fail(fmt::format("the written form does not parse: {}", again.error().to_string()), written);
  fmt::memory_buffer second;
  replay::write_line(second, *again);
  if (std::string_view(second.data(), second.size()) != written) {
    fail(fmt::format("the written form moved on a second round trip: {}", std::string_view(second.data(), second.size())),
         written);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  replay::LineParser parser;
  std::size_t number = 0;
  for (std::size_t start = 0; start <= input.size();) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    check_line(parser, std::string_view(input).substr(start, end - start), ++number);
    start = end + 1;
  }

  auto world = world::state::WorldState::synthetic();
  std::istringstream in(input);
  std::ostringstream out;
  replay::replay_stream(in, world, out, replay::ReplayOptions{.keep_going = true}, [](const replay::ParseError&) {});
  return 0;
}
