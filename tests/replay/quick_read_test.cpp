// SPDX-License-Identifier: MIT
// The quick reading of message lines gives exactly the message of the full reading, or leaves the
// line to it: on lines in unusual but valid forms, on malformed lines, and on every line cut short.

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "line_read.hpp"
#include "sorrelwick/replay/format.hpp"

namespace sorrelwick::replay {
namespace {

// The outcome of giving one line to both readers. The tests compare the two halves: quick_took
// against what a case expects, and the messages against each other when the line was taken.
struct Readings {
  // Kept apart from quick because it is the reader's own answer. The tests look into quick only
  // when this is true, so nothing is assumed about what a declined line leaves there.
  bool quick_took = false;
  std::optional<protocol::GameMessage> quick;
  // Holds either the line or the error. A message is one of the alternatives a ReplayLine can
  // hold, so callers have to pick it out before comparing.
  tl::expected<ReplayLine, ParseError> full;
};

// Runs both readers over one padded copy of the text, so that a difference in outcome comes from
// the readers and not from their input. The copy goes by length, so zero bytes inside the text
// survive it.
Readings read_both(std::string_view text) {
  std::string padded(text);
  // The padding lies past the end of the line: both readers get text.size() as the length, not
  // padded.size(). It has to be appended before data() is taken, since growing the string may move
  // its buffer.
  padded.append(detail::kLinePadding, '\0');
  // The Tick is only a placeholder to build the struct with; the full reading overwrites it below.
  Readings r{false, std::nullopt, ReplayLine{Tick{}}};
  r.quick_took = detail::read_message_quick(std::string_view(padded.data(), text.size()), r.quick);
  detail::FullReader full;
  // The 1 is the line number for error messages. These tests never compare it, so any number would
  // do here.
  r.full = full.parse_padded(padded.data(), text.size(), 1);
  return r;
}

// Gives a message as text, so that two messages can be compared even when they hold a NaN, which
// is unequal to itself.
std::string written(const protocol::GameMessage& m) { return message_to_json(m); }

// A case for the first test. The view points at a string literal, which outlives the table.
struct ValidLine {
  std::string_view text;
  bool quick;  // whether the quick reading takes it
};

// Lines the full reading reads. The quick reading must give the same message for those it takes.
TEST(QuickReading, ValidLinesReadAsTheFullReadingReadsThem) {
  using namespace std::string_view_literals;
  const ValidLine cases[] = {
      // As the writer makes them.
      {R"({"kind":"UpdatePosition","velocity":{"x":1.5,"y":-0.5,"z":0.0},"flags":4,"position":{"landblock_id":2139029505,"coords":{"x":92.25,"y":85.5,"z":12.0},"rotation":{"w":1.0,"x":0.0,"y":0.0,"z":0.0}},"instance_sequence":0,"position_sequence":7,"teleport_sequence":0,"force_position_sequence":0,"guid":"0x80000001"})",
       true},
      {R"({"kind":"UpdateMotion","movement":{"MovementInvalid":{"state":{"flags":7,"current_style":61,"forward_command":7,"commands":[],"forward_speed":1.25}}},"guid":"0x80000001","instance_sequence":0,"movement_sequence":3,"server_control_sequence":3,"style":61,"autonomous":false})",
       true},
      {R"({"kind":"UpdateHealth","recipient":"0x50000001","guid":"0x80000A01","health_fraction":0.6})", true},
      {R"({"kind":"ObjectCreate","guid":"0x80000A01","item_type":16,"movement_buffer":"00003d00010000003d000000","physics_state":1032,"sequences":[1,1,1,1,1,1,1,1,1],"public_description":{"name":"Grey Wolf"}})",
       true},
      // Whitespace wherever JSON allows it; fields out of order; keys left out.
      {" \t{ \"kind\" : \"UpdatePosition\" ,\n\"guid\" :\"0x80000001\" , \"flags\":\r4 }\t ", true},
      {R"({"kind":"UpdatePosition","guid":"0x80000001","position":{"rotation":{"z":0.5,"w":0.5},"coords":{"z":1,"x":2}},"flags":4})",
       true},
      {R"({"kind":"UpdateHealth","health_fraction":0.25,"guid":"0x80000A01","recipient":"0x50000001"})", true},
      {R"({"kind":"UpdateHealth"})", true},
      {R"({"kind":"ObjectDelete","guid":"0xabcdef01"})", true},
      {R"({"kind":"ObjectDelete","guid":"0XAbCdEf01"})", true},
      {R"({"kind":"UpdatePosition","velocity":null,"placement":null})", true},
      {R"({"kind":"UpdateMotion","movement":{ "MovementInvalid" : { "state" : { "commands" : [ ] } , "sticky_object" : null } }})",
       true},
      {R"({"kind":"ViewContents","recipient":"0x50000001","container":"0x80000002","items":[ {"guid":"0x00000001","container_type":0} , {"guid":"0x00000002"} ]})",
       true},
      {R"({"kind":"UpdateMotion","autonomous":true})", true},
      // Numbers in every form JSON has, into floats and doubles.
      {R"({"kind":"UpdateHealth","health_fraction":1E2})", true},
      {R"({"kind":"UpdateHealth","health_fraction":1e+2})", true},
      {R"({"kind":"UpdateHealth","health_fraction":-1.5e-3})", true},
      {R"({"kind":"UpdateHealth","health_fraction":0.1})", true},
      {R"({"kind":"UpdateHealth","health_fraction":3})", true},
      {R"({"kind":"UpdateHealth","health_fraction":-3})", true},
      {R"({"kind":"UpdateHealth","health_fraction":-0.0})", true},
      {R"({"kind":"UpdateHealth","health_fraction":0e0})", true},
      {R"({"kind":"UpdateHealth","health_fraction":1e-50})", true},
      {R"({"kind":"UpdateHealth","health_fraction":1.0000000596046448})", true},  // between two floats
      {R"({"kind":"UpdateHealth","health_fraction":16777217})", true},
      {R"({"kind":"UpdateHealth","health_fraction":3.4028234e38})", true},
      {R"({"kind":"UpdateHealth","health_fraction":3.4028235e+38})", true},  // the largest float, as written
      {R"({"kind":"UpdateHealth","health_fraction":-3.4028235677973362e38})", true},
      {R"({"kind":"UpdateHealth","health_fraction":0.30000000000000004441})", true},
      {R"({"kind":"UpdateHealth","health_fraction":123456789012345678901234567890.5})", true},
      {R"({"kind":"PublicUpdatePropertyFloat","value":9007199254740993})", true},
      {R"({"kind":"PublicUpdatePropertyFloat","value":9007199254740993.0})", true},
      {R"({"kind":"PublicUpdatePropertyFloat","value":1e22})", true},
      {R"({"kind":"PublicUpdatePropertyFloat","value":1e23})", true},
      {R"({"kind":"PublicUpdatePropertyFloat","value":4.9e-324})", true},
      {R"({"kind":"PublicUpdatePropertyFloat","value":2.2250738585072011e-308})", true},
      {R"({"kind":"PublicUpdatePropertyFloat","value":1.7976931348623157e308})", true},
      {R"({"kind":"PublicUpdatePropertyFloat","value":0.1e1})", true},
      {R"({"kind":"PublicUpdatePropertyFloat","value":10000000000000000000})", false},
      {R"({"kind":"PublicUpdatePropertyFloat","value":"NaN"})", true},
      {R"({"kind":"PublicUpdatePropertyFloat","value":"Infinity"})", true},
      {R"({"kind":"UpdateHealth","health_fraction":"-Infinity"})", true},
      // Integers at the ends of their range.
      {R"({"kind":"UpdatePosition","teleport_sequence":65535,"flags":4294967295})", true},
      {R"({"kind":"PublicUpdatePropertyInt","value":-2147483648})", true},
      {R"({"kind":"PublicUpdatePropertyInt64","value":9223372036854775807})", true},
      {R"({"kind":"PublicUpdatePropertyInt64","value":-9223372036854775807})", true},
      {R"({"kind":"PublicUpdatePropertyInt64","value":-9223372036854775808})", false},
      {R"({"kind":"PublicUpdatePropertyInt","value":0})", true},
      {R"({"kind":"PublicUpdatePropertyInt","value":-0})", false},
      {R"({"kind":"UpdateHealth","health_fraction":-0})", false},
      // Texts: plain, UTF-8, escaped, as hex.
      {R"({"kind":"PublicUpdatePropertyString","value":"Drudge Skulker"})", true},
      {"{\"kind\":\"PublicUpdatePropertyString\",\"value\":\"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x90\xBA \xEF\xBF\xBF\"}", true},
      {R"({"kind":"PublicUpdatePropertyString","value":"A \"quoted\" name"})", false},
      {R"({"kind":"PublicUpdatePropertyString","value":"Caf\u00e9"})", false},
      {R"({"kind":"PublicUpdatePropertyString","value":{"hex":"ff00"}})", false},
      {R"({"kind":"PublicUpdatePropertyString","value":""})", true},
      // Byte buffers in either case.
      {R"({"kind":"ObjectCreate","movement_buffer":"00AB3dFf"})", true},
      {R"({"kind":"ObjectCreate","movement_buffer":""})", true},
      // Forms left to the full reading: "kind" not first, escapes in keys or in the kind.
      {R"({"guid":"0x00000001","kind":"ObjectDelete"})", false},
      {R"({"kind":"ObjectDelete","gu\u0069d":"0x00000001"})", false},
      {R"({"kind":"Object\u0044elete"})", false},
      {R"({"kin\u0064":"ObjectDelete"})", false},
      // Control lines are the full reading's.
      {R"({"format":"sorrelwick-replay","version":2})", false},
      {R"({"clock":125.0})", false},
      {R"({"tick":null})", false},
  };
  for (const auto& c : cases) {
    const auto r = read_both(c.text);
    // Checks the table itself: a line that the full reading rejects belongs in the malformed
    // cases. The error is read only when this fails, which is when there is one.
    ASSERT_TRUE(r.full) << c.text << "\n" << r.full.error().to_string();
    // Works in both directions. A line newly taken fails just as one newly declined does, so a
    // change in what the quick reading covers has to be entered in the table.
    EXPECT_EQ(r.quick_took, c.quick) << c.text;
    // For a declined line there is no quick message to compare.
    if (!r.quick_took) continue;
    ASSERT_TRUE(r.quick.has_value()) << c.text;
    // Gives null when the full reading took the line for something other than a message, such as a
    // tick; the assertion after it stops the test before the pointer is used.
    const auto* message = std::get_if<protocol::GameMessage>(&*r.full);
    ASSERT_NE(message, nullptr) << c.text;
    EXPECT_EQ(written(*r.quick), written(*message)) << c.text;
    // A NaN makes a message unequal even to an identical one, so that case rests on the written
    // text alone. The infinities compare equal and go through both checks.
    if (c.text.find("NaN") == std::string_view::npos) {
      EXPECT_EQ(*r.quick, *message) << c.text;
    }
  }
}

// Lines the full reading rejects: the quick reading must leave every one of them to it, so that
// the error is the full reading's.
TEST(QuickReading, LeavesMalformedLinesToTheFullReading) {
  using namespace std::string_view_literals;
  // Many cases are one step past a limit that the valid lines reach: 65536 after 65535, 4294967296
  // after 4294967295, -2147483649 after -2147483648. The sv suffix on the lines with \0 is needed:
  // without it the view would end at the first zero byte, and the first of them would become a
  // valid ObjectDelete line. In the escaped strings a \x takes in all hex digits that follow, so
  // the character after one must not be a hex digit; hence the z in "a\x01z".
  const std::string_view cases[] = {
      R"({"kind":"ObjectDelete"} x)",
      R"({"kind":"ObjectDelete",})",
      R"({"kind":"ObjectDelete")",
      R"({"kind":"ObjectDelete"}})",
      R"({"kind":"ObjectDelete","guid":"0x00000001","guid":"0x00000002"})",
      R"({"kind":"ObjectDelete","kind":"ObjectDelete"})",
      R"({"kind":"CloseTrade","recipient":"0x50000001","recipient":"0x50000002"})",
      R"({"kind":"ObjectDelete","recipient":"0x50000001"})",
      R"({"kind":"UpdatePosition","postion":{}})",
      R"({"kind":"Teleport"})",
      R"({"kind":7})",
      R"({"kind":"UpdatePosition","guid":"0x1234"})",
      R"({"kind":"UpdatePosition","guid":"0x0000000g"})",
      R"({"kind":"UpdatePosition","guid":"1x00000001"})",
      R"({"kind":"UpdatePosition","guid":true})",
      R"({"kind":"UpdatePosition","velocity":{"x":1,"y":2,"z":3,"w":4}})",
      R"({"kind":"UpdatePosition","velocity":[1,2,3]})",
      R"({"kind":"UpdateHealth","health_fraction":1e39})",
      R"({"kind":"UpdateHealth","health_fraction":3.4028236e38})",
      R"({"kind":"UpdateHealth","health_fraction":3.4028235677973366e38})",  // halfway to 2^128
      R"({"kind":"UpdateHealth","health_fraction":"nan"})",
      R"({"kind":"UpdateHealth","health_fraction":null})",
      R"({"kind":"PublicUpdatePropertyFloat","value":1e400})",
      R"({"kind":"PublicUpdatePropertyFloat","value":01})",
      R"({"kind":"PublicUpdatePropertyFloat","value":1.})",
      R"({"kind":"PublicUpdatePropertyFloat","value":.5})",
      R"({"kind":"PublicUpdatePropertyFloat","value":+1})",
      R"({"kind":"PublicUpdatePropertyFloat","value":1e})",
      R"({"kind":"PublicUpdatePropertyFloat","value":-})",
      R"({"kind":"PublicUpdatePropertyFloat","value":0x10})",
      R"({"kind":"PublicUpdatePropertyFloat","value":Infinity})",
      R"({"kind":"UpdatePosition","flags":1.5})",
      R"({"kind":"UpdatePosition","flags":1e2})",
      R"({"kind":"UpdatePosition","flags":-1})",
      R"({"kind":"UpdatePosition","teleport_sequence":65536})",
      R"({"kind":"UpdatePosition","flags":4294967296})",
      R"({"kind":"PublicUpdatePropertyInt","value":-2147483649})",
      R"({"kind":"PublicUpdatePropertyInt64","value":9223372036854775808})",
      R"({"kind":"UpdateMotion","autonomous":tru})",
      R"({"kind":"UpdateMotion","autonomous":1})",
      R"({"kind":"UpdatePosition","velocity":nul})",
      R"({"kind":"UpdateMotion","movement":{}})",
      R"({"kind":"UpdateMotion","movement":{"MoveToObject":{},"TurnToHeading":{}}})",
      R"({"kind":"UpdateMotion","movement":{"Jump":{}}})",
      R"({"kind":"ApproachVendor","terms":[1,2,3]})",
      R"({"kind":"ApproachVendor","terms":[1,2,3,4,5,6,7]})",
      R"({"kind":"ObjectCreate","movement_buffer":"abc"})",
      R"({"kind":"ObjectCreate","movement_buffer":"zz"})",
      R"({"kind":"ViewContents","items":[{"guid":"0x00000001"},]})",
      R"({"kind":"ViewContents","items":[,]})",
      "{\"kind\":\"PublicUpdatePropertyString\",\"value\":\"\xC0\x80\"}",          // overlong
      "{\"kind\":\"PublicUpdatePropertyString\",\"value\":\"\xED\xA0\x80\"}",      // a surrogate
      "{\"kind\":\"PublicUpdatePropertyString\",\"value\":\"\xF4\x90\x80\x80\"}",  // past U+10FFFF
      "{\"kind\":\"PublicUpdatePropertyString\",\"value\":\"\xE2\x82\"}",          // cut short
      "{\"kind\":\"PublicUpdatePropertyString\",\"value\":\"\x80\"}",              // a lone continuation
      "{\"kind\":\"PublicUpdatePropertyString\",\"value\":\"a\x01z\"}",            // a control character
      "{\"kind\":\"PublicUpdatePropertyString\",\"value\":\"a\tz\"}",
      "{\"kind\":\"ObjectDelete\"}\0"sv,
      "{\"kind\":\"Object\0Delete\"}"sv,
      "\xEF\xBB\xBF{\"kind\":\"ObjectDelete\"}",
      R"([{"kind":"ObjectDelete"}])",
      "",
  };
  for (const auto text : cases) {
    const auto r = read_both(text);
    // Shows that the case really is malformed. Without this, a valid line that the quick reading
    // merely declines would pass unnoticed.
    EXPECT_FALSE(r.full) << text;
    EXPECT_FALSE(r.quick_took) << text;
  }
}

// Every proper beginning of a valid line is malformed, and left to the full reading.
TEST(QuickReading, LeavesEveryLineCutShortToTheFullReading) {
  // Between them the lines have nested objects, an array, numbers, strings and a literal, so the
  // cuts fall inside each of these. Each line ends with the brace that closes its outer object,
  // which is why no shorter beginning can be complete.
  const std::string_view lines[] = {
      R"({"kind":"UpdatePosition","velocity":{"x":1.5,"y":-0.5,"z":0.0},"flags":4,"position":{"landblock_id":2139029505,"coords":{"x":92.25,"y":85.5,"z":12.0},"rotation":{"w":1.0,"x":0.0,"y":0.0,"z":0.0}},"position_sequence":7,"guid":"0x80000001"})",
      R"({"kind":"UpdateMotion","movement":{"MovementInvalid":{"state":{"commands":[{"speed":1.0,"command":7,"packed_sequence":2}]}}},"autonomous":true})",
      R"({"kind":"PublicUpdatePropertyString","value":"Drudge"})",
  };
  for (const auto line : lines) {
    // The whole line has to be taken first. If the quick reading declined it anyway, its declining
    // the beginnings would prove nothing about the cuts.
    ASSERT_TRUE(read_both(line).quick_took) << line;
    // Starts with the empty line and ends with only the closing brace missing; the whole line is
    // left out because it is valid.
    for (std::size_t n = 0; n < line.size(); ++n) {
      // Each beginning gets its own padded copy, so zero bytes follow the cut instead of the rest
      // of the line. A cut after "tru" is therefore followed by a zero and not by the missing "e".
      const auto r = read_both(line.substr(0, n));
      EXPECT_FALSE(r.full) << line.substr(0, n);
      EXPECT_FALSE(r.quick_took) << line.substr(0, n);
    }
  }
}

// A parser reads the lines the quick reading declines as well as those it takes, and recovers
// after a malformed one.
TEST(QuickReading, LineParserReadsBothWays) {
  // One parser serves all four lines on purpose, so anything carried over from one line to the
  // next would show up in a later result.
  LineParser parser;
  const auto quick = parser.parse(R"({"kind":"ObjectDelete","guid":"0x00000001"})", 1);
  ASSERT_TRUE(quick);
  // The same fields with "kind" second, a form that the first test expects the quick reading to
  // decline.
  const auto full = parser.parse(R"({"guid":"0x00000001","kind":"ObjectDelete"})", 2);
  ASSERT_TRUE(full);
  // Neither the order of the keys nor the line number passed in may show in the result.
  EXPECT_EQ(*quick, *full);
  // The number jumps from 2 to 7 so that the error can be seen to use the number passed in, not a
  // count of the lines parsed.
  const auto bad = parser.parse(R"({"kind":"UpdatePosition","postion":{}})", 7);
  ASSERT_FALSE(bad);
  // Compares the whole text, so a change to the wording, the field name or the suggestion fails
  // here.
  EXPECT_EQ(bad.error().to_string(), R"(line 7: field "postion": unknown field; did you mean "position"?)");
  const auto again = parser.parse(R"({"kind":"ObjectDelete","guid":"0x00000002"})", 8);
  ASSERT_TRUE(again);
  // The guid differs from the one in the first two lines, so a result left over from them would
  // not pass: "0x00000002" must come out as Guid{2}.
  EXPECT_EQ(std::get<protocol::GameMessage>(*again),
            protocol::GameMessage{protocol::game_messages::ObjectDelete{common::Guid{2}}});
}

}  // namespace
}  // namespace sorrelwick::replay
