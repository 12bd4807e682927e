// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Text for an XML document: the scenario runner's JUnit report and the sky command's SVG.

#include <string>
#include <string_view>

namespace sorrelwick::common {

/// `text` escaped for XML character data and attribute values: the five markup characters as
/// entities, tab, line feed and carriage return as character references (so that attribute
/// values keep them), and every other control character, which XML 1.0 cannot carry at all, as
/// U+FFFD. Other bytes (UTF-8 included) pass through as they are.
[[nodiscard]] std::string xml_escape(std::string_view text);

}  // namespace sorrelwick::common
