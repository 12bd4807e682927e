// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The session viewer's page: one HTML template with its style sheet and scripts built in.
///
/// `render_page` makes the self-contained page of a recorded session (what `sorrelwick view`
/// writes); `render_live_page` makes the page a live server hands out, which draws an empty world
/// and then follows the server's `/state.json` and `/events`. Both put the session document into
/// `<script type="application/json" id="session-data">`, escaped by `escape_for_script`.

#include <string>
#include <string_view>

namespace sorrelwick::view {

/// The page template with the data document `data_json` put in: one self-contained HTML file
/// that makes no network request.
[[nodiscard]] std::string render_page(std::string_view data_json);

/// The live page for the world named `source` (a file name, "stdin", or what a host calls its
/// world): the template with the document `{"live": true, "source": source}` and the live client
/// after the page's script. Its content security policy lets it fetch from its own server only.
[[nodiscard]] std::string render_live_page(std::string_view source);

/// `json` made safe inside a `<script type="application/json">` element: '<', '>', '&' and the
/// line separators U+2028/U+2029 become JSON \\u escapes, which read back to the same text.
[[nodiscard]] std::string escape_for_script(std::string_view json);

/// `text` as a JSON string (quotes included); bytes that are not UTF-8 become U+FFFD.
[[nodiscard]] std::string json_string(std::string_view text);

}  // namespace sorrelwick::view
