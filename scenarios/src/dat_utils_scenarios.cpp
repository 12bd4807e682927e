// SPDX-License-Identifier: MIT
// Scenarios of the data-file helpers: the strings of the game's records and their text decoding,
// the legacy LZ decompressor, and the file-type codes of record ids.

#include "scenario_support.hpp"
#include "sorrelwick/dat/file_type.hpp"
#include "sorrelwick/dat/lrs.hpp"
#include "sorrelwick/dat/utils.hpp"
#include "sorrelwick/fixtures/dat_fixtures.hpp"

namespace sorrelwick::scenarios {

namespace {

using dat::BinaryReader;
using dat::DatFileType;
using dat::decompress_lrs;
using Bytes = std::vector<std::uint8_t>;
using support::expect_error;
using support::expect_ok;

// Reads a PString from `bytes` and checks the text and how far the cursor went.
void check_pstring(const Bytes& bytes, std::size_t length_size, std::string_view text, std::size_t consumed,
                   std::string_view what) {
  BinaryReader in(bytes);
  const auto got = expect_ok(dat::utils::read_pstring(in, length_size), what);
  Check::equal(got, std::string(text), what);
  // The expected position includes the length field and any byte order mark, not just the visible
  // text.
  Check::equal(in.position(), consumed, fmt::format("{}: cursor", what));
}

// An empty string still consumes its length field. The stray 0x41 in the first case must stay
// unread.
void pstring_of_length_zero_is_empty() {
  check_pstring({0x00, 0x00, 0x41}, 2, "", 2, "16-bit length 0");
  check_pstring({0x00}, 1, "", 1, "8-bit length 0");
  check_pstring({0x00, 0x00, 0x00, 0x00}, 4, "", 4, "32-bit length 0");
}

// The same text behind length fields of two, one and four bytes, low byte first. The trailing 0xAA
// shows that reading stops after 2 + 5 bytes and not at the end of the buffer.
void pstring_hello_leaves_cursor_seven_bytes_on() {
  check_pstring({0x05, 0x00, 0x48, 0x65, 0x6C, 0x6C, 0x6F, 0xAA}, 2, "Hello", 7, "05 00 Hello");
  check_pstring({0x05, 0x48, 0x65, 0x6C, 0x6C, 0x6F}, 1, "Hello", 6, "8-bit length");
  check_pstring({0x05, 0x00, 0x00, 0x00, 0x48, 0x65, 0x6C, 0x6C, 0x6F}, 4, "Hello", 9, "32-bit length");
}

// The length counts the mark as well as the text: FF FE and two UTF-16 units make 6, so the cursor
// ends at 8. The mark itself must not show up in the result.
void pstring_byte_order_marks_choose_the_decoder() {
  check_pstring({0x06, 0x00, 0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00}, 2, "AB", 8, "FF FE: UTF-16LE");
  check_pstring({0x06, 0x00, 0xFE, 0xFF, 0x00, 0x41, 0x00, 0x42}, 2, "AB", 8, "FE FF: UTF-16BE");
  check_pstring({0x04, 0x00, 0xEF, 0xBB, 0xBF, 0x41}, 2, "A", 6, "EF BB BF: UTF-8");
  check_pstring({0x05, 0x00, 0xEF, 0xBB, 0xBF, 0xC3, 0xA9}, 2, "\u00E9", 7, "UTF-8 after the mark");
  // Without a mark, the same UTF-8 bytes are Windows-1252.
  check_pstring({0x02, 0x00, 0xC3, 0xA9}, 2, "\u00C3\u00A9", 4, "no mark: Windows-1252");
  // Two bytes of a three-byte mark are not a mark.
  check_pstring({0x02, 0x00, 0xEF, 0xBB}, 2, "\u00EF\u00BB", 4, "partial UTF-8 mark");
}

// Windows-1252 puts printable characters in 0x80 to 0x9F where Latin-1 has control codes, so these
// bytes tell the two decoders apart.
void one_byte_0x80_is_the_euro_sign() {
  check_pstring({0x01, 0x00, 0x80}, 2, "\u20AC", 3, "0x80");
  Check::equal(dat::utils::decode_text(Bytes{0x80}), std::string("\u20AC"), "decode_text(80)");
  Check::equal(dat::utils::decode_text(Bytes{0x93, 0x41, 0x94}), std::string("\u201CA\u201D"), "curly quotes");
  // A lone FF or FE is one byte of text, never a mark.
  Check::equal(dat::utils::decode_text(Bytes{0xFF}), std::string("\u00FF"), "lone FF");
}

// The cursor after a failure depends on the step that failed, so a caller cannot count on it being
// restored. One reader is used for the three cases and repositioned between them.
void pstring_failures_place_the_cursor() {
  const Bytes bytes = {0x09, 0x00, 0x41, 0x42};
  BinaryReader in(bytes);
  expect_error(dat::utils::read_pstring(in, 3), "Unsupported PString length size at 0x0", "length size 3");
  Check::equal(in.position(), std::size_t{0}, "unsupported size: cursor unmoved");
  // Only one byte is left from here, too few for a two-byte length.
  in.set_position(3);
  expect_error(dat::utils::read_pstring(in, 2), "failed to fill whole buffer", "length field cut short");
  Check::equal(in.position(), std::size_t{3}, "short length field: cursor unmoved");
  in.set_position(0);
  // The length says 9 but two bytes follow; the failed read still moves the cursor past them.
  expect_error(dat::utils::read_pstring(in, 2), "failed to fill whole buffer", "text cut short");
  Check::equal(in.position(), bytes.size(), "short text: cursor at the end");
}

// Swapping the halves of 14 and 24 gives 41 and 42. The length 02 00 is stored plain, and the
// cursor stops at 4, before the 0x99.
void scrambled_string_exchanges_nibbles() {
  const Bytes bytes = {0x02, 0x00, 0x14, 0x24, 0x99};
  BinaryReader in(bytes);
  Check::equal(expect_ok(dat::utils::read_obfuscated_string(in), "14 24"), std::string("AB"), "14 24");
  Check::equal(in.position(), std::size_t{4}, "cursor");
  // Scrambling applies before decoding: a scrambled 0x08 is 0x80, the euro sign.
  const Bytes euro = {0x01, 0x00, 0x08};
  BinaryReader e(euro);
  Check::equal(expect_ok(dat::utils::read_obfuscated_string(e), "08"), std::string("\u20AC"), "scrambled euro");
  const Bytes cut = {0x05, 0x00, 0x14};
  BinaryReader c(cut);
  expect_error(dat::utils::read_obfuscated_string(c), "failed to fill whole buffer", "cut short");
  Check::equal(c.position(), cut.size(), "short text: cursor at the end");
}

// The first four bytes give the unpacked size. The flag byte 0x00 then marks the items after it as
// literals.
void lrs_three_literals() {
  Check::equal(decompress_lrs(Bytes{0x03, 0, 0, 0, 0x00, 0x41, 0x42, 0x43}), (Bytes{0x41, 0x42, 0x43}), "ABC");
}

// Flag byte 0x20 has its third bit from the top set: two literals, then a reference. The pair 02
// 02 means distance 2 and length 2 + 2 = 4. Only two bytes exist when the copy starts, so it must
// go byte by byte and read what it has just written.
void lrs_back_reference_overlaps_its_own_output() {
  Check::equal(decompress_lrs(Bytes{0x06, 0, 0, 0, 0x20, 0x41, 0x42, 0x02, 0x02}),
               (Bytes{0x41, 0x42, 0x41, 0x42, 0x41, 0x42}), "distance 2, count 4");
}

// The reference now copies 1 + 2 = 3 bytes, which makes five while the header announces six. The
// result has the length actually produced, without padding.
void lrs_stream_ending_early_yields_fewer_bytes() {
  Check::equal(decompress_lrs(Bytes{0x06, 0, 0, 0, 0x20, 0x41, 0x42, 0x02, 0x01}),
               (Bytes{0x41, 0x42, 0x41, 0x42, 0x41}), "count 3: five of six bytes");
}

// Fewer than four bytes cannot hold the size header, so they are returned as they are. With a
// header of size 0 the literal that follows is ignored.
void lrs_short_input_comes_back_unchanged() {
  Check::equal(decompress_lrs(Bytes{0xAB, 0xCD}), (Bytes{0xAB, 0xCD}), "two bytes");
  Check::equal(decompress_lrs(Bytes{}), Bytes{}, "empty");
  Check::equal(decompress_lrs(Bytes{0, 0, 0, 0, 0x00, 0x41}), Bytes{}, "size 0");
}

// Ties the fixture packer to the decompressor: a change to the item layout in either one breaks
// this. Sixty spells repeat enough text and fields to give the packer matches to find.
void lrs_round_trips_compressed_records() {
  const Bytes record = fixtures::encode_spell_table(fixtures::sample_spell_table(60));
  const Bytes packed = fixtures::compress_lrs(record);
  // Literals alone would make the data larger by one flag byte in eight, so passing this bound
  // shows that back references were used.
  Check::that(packed.size() < record.size() / 2, fmt::format("compresses ({} of {} bytes)", packed.size(), record.size()));
  Check::that(decompress_lrs(packed) == record, "decompresses to the record");
}

// The low 16 bits can decide the type as well as the top byte: 0x0E000004 gives 14, but 0x0E00FFFF
// gives 254. An ending of FFFE gives 255. The prefix 0x0B yields 0 with a zero low half and 253
// with a low half of 1.
void file_types_of_portal_and_cell_ids() {
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {
      {0x13000000, 19},  {0x0E000004, 14},  {0x09000001, 9},   {0xA9B4FFFF, 254}, {0xA9B4FFFE, 255},
      {0xA9B40105, 253}, {0x07000001, 6},   {0x06000001, 6},   {0x0B000001, 253}, {0x0B000000, 0},
      {0xFFFF0001, 65025}, {0x78000000, 120}, {0x0E00FFFF, 254},
  };
  for (const auto& [id, code] : cases) {
    Check::equal(DatFileType::from_id(id).code(), code, fmt::format("from_id(0x{:08X})", id));
  }
  Check::that(DatFileType::from_id(0x07000001) == DatFileType::from_id(0x06000001), "0x07 joins the 0x06 family");
  // The prefix alone gives 0 for 0x0B and 0xA9, so the codes 253 to 255 above come from looking at
  // the whole id.
  Check::equal(DatFileType::classify_portal_prefix(0x07), 6u, "prefix 7");
  Check::equal(DatFileType::classify_portal_prefix(0x0B), 0u, "prefix 11");
  Check::equal(DatFileType::classify_portal_prefix(0xA9), 0u, "prefix 0xA9");
}

}  // namespace

// The scenarios above have internal linkage, so a new one is reachable from outside only once it
// is added here. Entries are appended and what out already holds is kept. The name is a separate
// string and does not follow a renamed function.
void register_dat_utils_scenarios(std::vector<Scenario>& out) {
  out.push_back({"strings/pstring_of_length_zero_is_empty", pstring_of_length_zero_is_empty});
  out.push_back({"strings/pstring_hello_leaves_cursor_seven_bytes_on", pstring_hello_leaves_cursor_seven_bytes_on});
  out.push_back({"strings/byte_order_marks_choose_the_decoder", pstring_byte_order_marks_choose_the_decoder});
  out.push_back({"strings/one_byte_0x80_is_the_euro_sign", one_byte_0x80_is_the_euro_sign});
  out.push_back({"strings/pstring_failures_place_the_cursor", pstring_failures_place_the_cursor});
  out.push_back({"strings/scrambled_string_exchanges_nibbles", scrambled_string_exchanges_nibbles});
  out.push_back({"lrs/three_literals", lrs_three_literals});
  out.push_back({"lrs/back_reference_overlaps_its_own_output", lrs_back_reference_overlaps_its_own_output});
  out.push_back({"lrs/stream_ending_early_yields_fewer_bytes", lrs_stream_ending_early_yields_fewer_bytes});
  out.push_back({"lrs/short_input_comes_back_unchanged", lrs_short_input_comes_back_unchanged});
  out.push_back({"lrs/round_trips_compressed_records", lrs_round_trips_compressed_records});
  out.push_back({"file_type/portal_and_cell_ids", file_types_of_portal_and_cell_ids});
}

}  // namespace sorrelwick::scenarios
