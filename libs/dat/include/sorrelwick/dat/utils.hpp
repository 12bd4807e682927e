// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Strings of the game's data files, and the text decoding rule behind them.
///
/// A PString is an unsigned little-endian length of 1, 2 or 4 bytes followed by that many bytes
/// of text; a scrambled string is a 16-bit length followed by bytes whose two 4-bit halves are
/// exchanged. Both decode their bytes with `decode_text` and hand out UTF-8.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "sorrelwick/dat/binary_reader.hpp"

namespace sorrelwick::dat::utils {

/// Decodes data-file text to UTF-8, sniffing a byte-order mark as web browsers do: bytes that
/// start EF BB BF are UTF-8, FF FE UTF-16LE, FE FF UTF-16BE (the mark is dropped); anything else,
/// including every one-byte text, is Windows-1252. Each decoder is the WHATWG Encoding
/// Standard's, so malformed sequences become U+FFFD and decoding never fails.
[[nodiscard]] std::string decode_text(std::span<const std::uint8_t> bytes);

/// Reads a PString whose length field is `length_size` (1, 2 or 4) bytes wide.
///
/// Failures and where they leave the cursor:
/// - another length size: assertion "Unsupported PString length size" at the cursor, unmoved;
/// - fewer bytes left than the length field: "failed to fill whole buffer", unmoved;
/// - fewer bytes left than the length: "failed to fill whole buffer", cursor at the buffer's end.
/// On success the cursor is past the text; a length of 0 yields the empty text.
[[nodiscard]] BinResult<std::string> read_pstring(BinaryReader& cursor, std::size_t length_size);

/// Reads a scrambled string: a 16-bit length, then that many bytes each stored with its high and
/// low 4-bit halves exchanged (0x4F for 0xF4). Fails as `read_pstring` with length size 2.
[[nodiscard]] BinResult<std::string> read_obfuscated_string(BinaryReader& cursor);

}  // namespace sorrelwick::dat::utils
