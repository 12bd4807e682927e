// SPDX-License-Identifier: MIT
// Arbitrary bytes as a replay stream, the way `sorrelwick replay` and hosts read sessions.
// - Every line is parsed on its own. A parse either fails with the number of the line it was
//   given, or gives a line whose written form parses again and writes the same bytes (the
//   written form is canonical, so a second round trip must not move; comparing bytes rather
//   than values keeps NaN payloads honest).
// - Every line is also read both ways a `LineParser` reads (line_read.hpp): when the quick
//   reading takes a line, the full reading must give the same message (the same written bytes,
//   and equal values unless a NaN is in them); when it does not, the line is the full reading's.
// - The whole input is then replayed into a synthetic world with `keep_going`, so every line
//   that parses is applied: messages through the complete handler chain, clock lines, ticks,
//   physics steps and player seeds. Whatever the lines say, applying them must not fail.
// Any violation aborts, which libFuzzer reports with the input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "line_read.hpp"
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

void check_quick_reading(replay::detail::FullReader& full, std::string_view text, std::size_t number) {
  std::string padded(text);
  padded.append(replay::detail::kLinePadding, '\0');
  std::optional<protocol::GameMessage> quick;
  if (!replay::detail::read_message_quick(std::string_view(padded.data(), text.size()), quick)) return;
  if (!quick) fail("the quick reading took the line and gave no message", text);
  const auto expected = full.parse_padded(padded.data(), text.size(), number);
  if (!expected) fail(fmt::format("the quick reading takes a line the full reading rejects: {}", expected.error().to_string()), text);
  const auto* message = std::get_if<protocol::GameMessage>(&*expected);
  if (message == nullptr) fail("the quick reading takes a control line for a message", text);
  fmt::memory_buffer a;
  fmt::memory_buffer b;
  replay::write_message(a, *quick);
  replay::write_message(b, *message);
  const std::string_view quick_text(a.data(), a.size());
  const std::string_view full_text(b.data(), b.size());
  if (quick_text != full_text) {
    fail(fmt::format("the two readings differ:\n  quick: {}\n  full:  {}", quick_text, full_text), text);
  }
  if (full_text.find("NaN") == std::string_view::npos && !(*quick == *message)) {
    fail("the two readings write the same bytes but differ in value", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  replay::LineParser parser;
  replay::detail::FullReader full;
  std::size_t number = 0;
  for (std::size_t start = 0; start <= input.size();) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    const std::string_view line = std::string_view(input).substr(start, end - start);
    check_line(parser, line, ++number);
    check_quick_reading(full, line, number);
    start = end + 1;
  }

  auto world = World::synthetic();
  std::istringstream in(input);
  std::ostringstream out;
  replay::replay_stream(in, world, out, replay::ReplayOptions{.keep_going = true}, [](const replay::ParseError&) {});
  return 0;
}
