#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace sorrelwick::dat::detail {

/// Checks that `bytes` are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
/// U+10FFFF). Returns nothing when they are, else a description of the first bad sequence:
/// "invalid utf-8 sequence of N bytes from index I" or "incomplete utf-8 byte sequence from
/// index I".
[[nodiscard]] std::optional<std::string> utf8_error(std::span<const std::uint8_t> bytes);

}  // namespace sorrelwick::dat::detail
