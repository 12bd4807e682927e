// SPDX-License-Identifier: MIT
#include "sorrelwick/common/utf8.hpp"

#include <gtest/gtest.h>

namespace sorrelwick::common::utf8 {
namespace {

// Drives the UTF-8 helpers from tables of byte strings with their expected answers. One table
// sends the same text through is_valid, first_error and append_replacing, so the three must agree
// on where a bad sequence starts and how long it is. Two more tests take decode one sequence at a
// time and run append in the opposite direction, from code points to bytes. bytes_of views the
// characters as unsigned bytes without copying, so its result lasts no longer than the text it was
// given.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Each text checked three ways: whether it is valid, the first error's text, and what the
// replacing decoder makes of it.
TEST(Utf8, ValidatesAndReplacesByMaximalParts) {
  const struct {
    const char* what;
    std::string_view text;
    const char* error;  // null when valid
    // One U+FFFD (EF BF BD) stands for a maximal part, not for a byte: E2 82 before "A" begins a
    // valid character and gives one mark, while C0 AF gives two, because C0 can begin nothing and
    // AF is then a stray continuation.
    std::string_view replaced;
  } cases[] = {
      {"empty", "", nullptr, ""},
      {"ascii", "plain text", nullptr, "plain text"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", nullptr, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"last scalar U+10FFFF", "\xF4\x8F\xBF\xBF", nullptr, "\xF4\x8F\xBF\xBF"},
      {"stray continuation", "a\x80" "b", "invalid utf-8 sequence of 1 bytes from index 1", "a\xEF\xBF\xBD" "b"},
      {"overlong two-byte", "\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong three-byte", "\xE0\x80\xAF", "invalid utf-8 sequence of 1 bytes from index 0",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", "invalid utf-8 sequence of 1 bytes from index 0",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate U+D800", "x\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 1",
       "x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"lead F5", "\xF5\x80", "invalid utf-8 sequence of 1 bytes from index 0", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"broken after two good bytes", "\xE2\x82" "A", "invalid utf-8 sequence of 2 bytes from index 0", "\xEF\xBF\xBD" "A"},
      {"truncated at the end", "ok\xF0\x9F\x98", "incomplete utf-8 byte sequence from index 2", "ok\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid(c.text), c.error == nullptr) << c.what;
    const auto error = first_error(bytes_of(c.text));
    // Both sides fall back to "(none)", so the null pointer of a valid row is not compared as a
    // string.
    EXPECT_EQ(error.value_or("(none)"), c.error ? c.error : "(none)") << c.what;
    std::string replaced;
    append_replacing(replaced, bytes_of(c.text));
    EXPECT_EQ(replaced, c.replaced) << c.what;
  }
}

TEST(Utf8, DecodeGivesTheCodePointAndLength) {
  const struct {
    std::string_view text;
    Decoded::Status status;
    // On failure this is the size of the bad part: 3 for the cut F0 9F 98, 2 for E2 82 followed by
    // "A".
    std::size_t length;
    char32_t code_point;
  } cases[] = {
      {"A", Decoded::Status::Ok, 1, U'A'},
      {"\xC3\xA9", Decoded::Status::Ok, 2, 0xE9},
      {"\xE2\x82\xAC", Decoded::Status::Ok, 3, 0x20AC},
      {"\xF0\x9F\x98\x80", Decoded::Status::Ok, 4, 0x1F600},
      {"\xF0\x9F\x98", Decoded::Status::Truncated, 3, 0},
      {"\xE2\x82" "A", Decoded::Status::Invalid, 2, 0},
  };
  for (const auto& c : cases) {
    const Decoded d = decode(c.text, 0);
    EXPECT_EQ(d.status, c.status) << c.text;
    EXPECT_EQ(d.length, c.length) << c.text;
    // The zeros in the failing rows are fillers, so the code point is compared only after a
    // successful decode.
    if (d.ok()) {
      EXPECT_EQ(d.code_point, c.code_point) << c.text;
    }
  }
}

TEST(Utf8, AppendWritesEachWidth) {
  std::string out;
  // One code point per encoded width, 1 to 4 bytes; 0x7FF is the largest that fits in two, giving
  // DF BF.
  for (const char32_t cp : {char32_t{0x41}, char32_t{0x7FF}, char32_t{0xFFFD}, char32_t{0x10FFFF}}) append(out, cp);
  EXPECT_EQ(out, "A\xDF\xBF\xEF\xBF\xBD\xF4\x8F\xBF\xBF");
}

}  // namespace
}  // namespace sorrelwick::common::utf8
