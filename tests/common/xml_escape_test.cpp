// SPDX-License-Identifier: MIT
#include "sorrelwick/common/xml_escape.hpp"

#include <string>

#include <gtest/gtest.h>

namespace sorrelwick::common {
namespace {

// Runs a table of strings through xml_escape and compares the whole result. Markup characters
// become named entities, tab and line ends become decimal references, and control characters that
// XML 1.0 cannot carry become U+FFFD.
TEST(XmlEscape, EscapesMarkupAndControlCharacters) {
  const struct {
    // A std::string, so the row with an embedded zero can state its length, 9, and keep the bytes
    // after it.
    std::string in;
    std::string out;
  } cases[] = {
      {"plain text/with slash", "plain text/with slash"},
      {"a<b>c&d", "a&lt;b&gt;c&amp;d"},
      {"\"quoted\" 'single'", "&quot;quoted&quot; &apos;single&apos;"},
      {"tab\tline\nreturn\r", "tab&#9;line&#10;return&#13;"},
      {std::string("nul\0bell\a", 9), "nul\xEF\xBF\xBD" "bell\xEF\xBF\xBD"},
      {"\x1b[31mred", "\xEF\xBF\xBD[31mred"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},  // UTF-8 passes through untouched
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xml_escape(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace sorrelwick::common
