// SPDX-License-Identifier: MIT
#include "sorrelwick/common/xml_escape.hpp"

namespace sorrelwick::common {

// Copies text byte by byte, replacing what XML markup or whitespace handling would alter.
std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default:
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where `char` is signed and
        // be replaced as control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\xEF\xBF\xBD";  // U+FFFD: XML 1.0 has no way to carry these
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace sorrelwick::common
