// SPDX-License-Identifier: MIT
// The text decoding rule of the data files: byte-order-mark sniffing with Windows-1252 as the
// fallback, each decoder written after the WHATWG Encoding Standard
// (https://encoding.spec.whatwg.org/, "decode", "UTF-8 decoder", "shared UTF-16 decoder",
// "single-byte decoder" with index-windows-1252).

#include <array>

#include "sorrelwick/common/utf8.hpp"
#include "sorrelwick/dat/utils.hpp"

namespace sorrelwick::dat::utils {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// index-windows-1252 for 0x80..0x9F; 0xA0..0xFF map to themselves. The five bytes that
// Windows leaves undefined (81, 8D, 8F, 90, 9D) map to the C1 controls of the same value.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void decode_windows_1252(std::span<const std::uint8_t> bytes, std::string& out) {
  for (const std::uint8_t b : bytes) {
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else if (b < 0xA0) {
      common::utf8::append(out, kWindows1252High[b - 0x80]);
    } else {
      common::utf8::append(out, b);
    }
  }
}

// The WHATWG shared UTF-16 decoder.
void decode_utf16(std::span<const std::uint8_t> bytes, bool big_endian, std::string& out) {
  std::size_t i = 0;
  char16_t lead_surrogate = 0;  // 0: none pending
  for (; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(big_endian ? (bytes[i] << 8) | bytes[i + 1]
                                                       : (bytes[i + 1] << 8) | bytes[i]);
    if (lead_surrogate != 0) {
      const char16_t lead = lead_surrogate;
      lead_surrogate = 0;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        common::utf8::append(out, 0x10000 + ((static_cast<char32_t>(lead) - 0xD800) << 10) + (unit - 0xDC00u));
        continue;
      }
      // An unpaired lead: one U+FFFD, then this unit is decoded on its own.
      common::utf8::append(out, kReplacement);
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead_surrogate = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      common::utf8::append(out, kReplacement);
    } else {
      common::utf8::append(out, unit);
    }
  }
  // A pending lead surrogate, an odd last byte, or both: one U+FFFD at the end.
  if (lead_surrogate != 0 || i < bytes.size()) {
    common::utf8::append(out, kReplacement);
  }
}

}  // namespace

std::string decode_text(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    common::utf8::append_replacing(out, bytes.subspan(3));  // the WHATWG UTF-8 decoder
  } else if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    decode_utf16(bytes.subspan(2), false, out);
  } else if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    decode_utf16(bytes.subspan(2), true, out);
  } else {
    decode_windows_1252(bytes, out);
  }
  return out;
}

namespace {

// Reads the length of `length_size` bytes; fails unmoved.
BinResult<std::uint32_t> read_length(BinaryReader& cursor, std::size_t length_size) {
  switch (length_size) {
    case 1:
      return cursor.read_u8().map([](std::uint8_t v) { return std::uint32_t{v}; });
    case 2:
      return cursor.read_u16().map([](std::uint16_t v) { return std::uint32_t{v}; });
    case 4:
      return cursor.read_u32();
    default:
      return tl::unexpected(cursor.assertion("Unsupported PString length size"));
  }
}

// The `length` bytes at the cursor; when fewer are left the cursor goes to the buffer's end, as a
// stream that read what there was would leave it.
BinResult<std::span<const std::uint8_t>> read_text_bytes(BinaryReader& cursor, std::uint32_t length) {
  auto bytes = cursor.read_bytes(length);
  if (!bytes) {
    cursor.seek_to_end();
  }
  return bytes;
}

}  // namespace

BinResult<std::string> read_pstring(BinaryReader& cursor, std::size_t length_size) {
  return read_length(cursor, length_size)
      .and_then([&](std::uint32_t length) { return read_text_bytes(cursor, length); })
      .map([](std::span<const std::uint8_t> text) { return decode_text(text); });
}

BinResult<std::string> read_obfuscated_string(BinaryReader& cursor) {
  return read_length(cursor, 2)
      .and_then([&](std::uint32_t length) { return read_text_bytes(cursor, length); })
      .map([](std::span<const std::uint8_t> scrambled) {
        std::vector<std::uint8_t> plain(scrambled.begin(), scrambled.end());
        for (auto& b : plain) b = static_cast<std::uint8_t>((b << 4) | (b >> 4));
        return decode_text(plain);
      });
}

}  // namespace sorrelwick::dat::utils
