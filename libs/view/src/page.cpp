// SPDX-License-Identifier: MIT
#include "sorrelwick/view/page.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "view_template.hpp"

namespace sorrelwick::view {

namespace {

// The template holds three markers, each on a line of its own, where the style sheet, the
// script and the data go.
std::string fill(std::string_view script, std::string_view data_json) {
  std::string page(view_template::kHtml);
  const auto put = [&](std::string_view marker, std::string_view text) {
    const auto at = page.find(marker);
    if (at != std::string::npos) page.replace(at, marker.size(), text);
  };
  put("/*@STYLE@*/", view_template::kCss);
  put("/*@SCRIPT@*/", script);
  put("@DATA@", escape_for_script(data_json));
  return page;
}

// The length of the UTF-8 sequence starting at `s[i]`, or 0 when it is not a well-formed one
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  std::size_t n = 0;
  std::uint32_t value = 0;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    value = c & 0x1FU;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    value = c & 0x0FU;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    value = c & 0x07U;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0U) != 0x80U) return 0;
    value = (value << 6) | (b(k) & 0x3FU);
  }
  if ((n == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) || (n == 4 && (value < 0x10000 || value > 0x10FFFF))) {
    return 0;
  }
  return n;
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += fmt::format("\\u{:04x}", c);
      }
      ++i;
    } else if (const std::size_t n = utf8_length(text, i); n != 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";  // U+FFFD for a byte that starts no well-formed sequence
      ++i;
    }
  }
  out += '"';
  return out;
}

std::string escape_for_script(std::string_view json) {
  std::string out;
  out.reserve(json.size() + json.size() / 64);
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '<') out += "\\u003c";
    else if (c == '>') out += "\\u003e";
    else if (c == '&') out += "\\u0026";
    else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' && (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string render_page(std::string_view data_json) { return fill(view_template::kJs, data_json); }

std::string render_live_page(std::string_view source) {
  std::string script(view_template::kJs);
  script += "\n";
  script += view_template::kLiveJs;
  std::string page = fill(script, fmt::format("{{\"live\":true,\"source\":{}}}", json_string(source)));
  // The recorded page may fetch nothing; the live one reads its own server's state and events.
  constexpr std::string_view kNone = "default-src 'none';";
  if (const auto at = page.find(kNone); at != std::string::npos) {
    page.replace(at, kNone.size(), "default-src 'none'; connect-src 'self';");
  }
  return page;
}

}  // namespace sorrelwick::view
