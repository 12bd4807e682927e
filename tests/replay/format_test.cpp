// SPDX-License-Identifier: MIT
// The replay format: every message kind survives JSON -> message -> JSON unchanged, floats keep
// their exact bits, malformed lines are rejected with the field named, and the format document
// covers every kind.

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "fields.hpp"
#include "line_read.hpp"
#include "sorrelwick/replay/format.hpp"
#include "write_value.hpp"

namespace sorrelwick::replay {
namespace {

using namespace detail;  // NOLINT: the field descriptions drive the sample values
namespace gm = protocol::game_messages;
namespace ge = protocol::game_events;

// ---- Sample values: every field set, from a seed, through the same field descriptions -------

template <typename T>
void fill(T& v, std::uint32_t seed);

// Fills the variant with the alternative at index `seed % sizeof...(Ts)`. A pack can't be indexed
// at run time, so a fold visits the alternatives in order and a counter finds the right one. With
// five alternatives, the five consecutive seeds of for_each_sample reach each of them once:
// remainders 1, 2, 3, 4, 0 for seeds 1 to 5.
template <typename... Ts>
void fill_variant(std::variant<Ts...>& v, std::uint32_t seed) {
  std::size_t i = 0;
  const std::size_t pick = seed % sizeof...(Ts);
  const auto one = [&]<typename A>(std::type_identity<A>) {
    // The counter must advance on the skipped alternatives too, so the increment sits inside the
    // test that returns early.
    if (i++ != pick) return;
    A a{};
    fill(a, seed + 1);
    v = std::move(a);
  };
  (one(std::type_identity<Ts>{}), ...);
}

// Chooses a value by type, recursing through containers and records with seeds shifted by
// position. The order of the branches matters: special cases such as bool and the byte vector must
// come before the general integral and vector branches that would also match them, and whatever is
// left is taken to be a record with a Fields description. A new type with neither a branch nor a
// description fails to compile.
template <typename T>
void fill(T& v, std::uint32_t seed) {
  // bool counts as integral, so it has to be caught before that branch: there, seeds 1 to 5 give
  // 10 to 38, which all convert to true, and false would not be sampled.
  if constexpr (std::is_same_v<T, bool>) {
    v = seed % 2 == 1;
  } else if constexpr (std::is_same_v<T, common::Guid>) {
    // The multiplier moves all four bytes at once: seed 1 gives 0x51010101, so a lost or swapped
    // byte changes the text.
    v = common::Guid{0x50000000U + seed * 0x01010101U};
  } else if constexpr (std::is_same_v<T, common::PhysicsState>) {
    v = common::PhysicsState::from_bits_retain(0x00400000U | seed);
  } else if constexpr (std::is_same_v<T, float>) {
    v = 0.1F * static_cast<float>(seed) - 3.0F;  // rarely short in decimal
  } else if constexpr (std::is_same_v<T, double>) {
    // Seed 1 gives 1/3 - 7, which needs a double's full run of digits, while seed 2 gives exactly
    // -6.75, so long and short texts both occur.
    v = 1.0 / (static_cast<double>(seed) + 2.0) - 7.0;
  } else if constexpr (std::is_integral_v<T>) {
    // Seed 1 gives 10 and seed 2 gives 17. The small seeds used here don't yield zero, which
    // matters because a field missing from the JSON reads as its empty value: a dropped zero would
    // go unnoticed. Narrow types keep the low bits.
    v = static_cast<T>(seed * 7U + 3U);
  } else if constexpr (std::is_enum_v<T>) {
    // The number need not belong to a named enumerator; what must survive the round trip is the
    // value.
    v = static_cast<T>(seed + 1U);
  } else if constexpr (std::is_same_v<T, std::string>) {
    // Holds the characters JSON must escape (tab, quote, backslash, a control character) and a
    // two-byte UTF-8 letter. The spaces after \x01 and \xA9 end the hex escapes; without the first
    // one, the letters "caf" would be read as more hex digits. The escapes put a backslash in the
    // written line, which decides how the quick reader treats it below.
    v = "tab\tquote\"back\\slash \x01 caf\xC3\xA9 " + std::to_string(seed);
  } else if constexpr (is_optional_v<T>) {
    // Optionals are engaged here, so their contents get written and compared; the samples don't
    // exercise an absent one.
    fill(v.emplace(), seed);
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    // Byte vectors are written as hex text, not as a JSON array, so they get their own sample:
    // 0x00 checks that leading zeros are kept, and 0xAB and 0xFF use the letter digits.
    v = {0x00, 0xAB, static_cast<std::uint8_t>(seed), 0xFF};
  } else if constexpr (is_pair_v<T>) {
    fill(v.first, seed);
    fill(v.second, seed + 1);
  } else if constexpr (is_flat_map_v<T>) {
    // The key seeds lie 10 apart to keep the two keys distinct: with seed 1, integer keys are 10
    // and 80. Equal keys would collapse into one entry under insert_or_assign.
    for (std::uint32_t i = 0; i < 2; ++i) {
      typename T::key_type key{};
      typename T::mapped_type value{};
      fill(key, seed + 10 * i);
      fill(value, seed + i);
      v.insert_or_assign(key, value);
    }
  } else if constexpr (is_variant_v<T>) {
    fill_variant(v, seed);
  } else if constexpr (is_vector_v<T>) {
    // Two elements with different seeds, so that a lost or reordered element makes the comparison
    // fail.
    v.resize(2);
    fill(v[0], seed);
    fill(v[1], seed + 1);
  } else if constexpr (is_array_v<T>) {
    for (std::size_t i = 0; i < v.size(); ++i) fill(v[i], seed + static_cast<std::uint32_t>(i));
  } else {
    // Neighbouring fields get consecutive seeds, so two fields of the same type hold different
    // values and a description that swaps them is noticed. A record without fields is left as
    // constructed.
    std::uint32_t i = 0;
    Fields<T>::each(v, [&](std::string_view, auto& member) { fill(member, seed + i++); });
  }
}

// Every kind of the two variants, several samples each (the seed picks the movement kind).
template <typename F>
void for_each_sample(F&& f) {
  // The parameter carries no data; it exists so that the variant's alternatives can be deduced as
  // a pack and visited one by one.
  const auto messages = [&]<typename... Ks>(std::type_identity<std::variant<Ks...>>) {
    const auto one = [&]<typename K>(std::type_identity<K>) {
      // The wrapper is skipped because its content is a second variant, which the `events` lambda
      // walks kind by kind.
      if constexpr (!std::is_same_v<K, gm::GameEvent>) {
        for (std::uint32_t seed = 1; seed <= 5; ++seed) {
          K k{};
          fill(k, seed);
          f(kind_label<K>(), protocol::GameMessage{std::move(k)});
        }
      }
    };
    (one(std::type_identity<Ks>{}), ...);
  };
  const auto events = [&]<typename... Es>(std::type_identity<std::variant<Es...>>) {
    const auto one = [&]<typename E>(std::type_identity<E>) {
      for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        // The recipient is set by hand because the fill below touches just the event. The event
        // must start as E{} so that std::get<E> finds that alternative active; otherwise it would
        // throw.
        protocol::GameEventMessage m{{common::Guid{0x50000001U + seed}}, E{}};
        fill(std::get<E>(m.event), seed);
        // Passes the label of the inner event, since that is the kind its JSON line carries.
        f(kind_label<E>(), protocol::GameMessage{gm::GameEvent{std::move(m)}});
      }
    };
    (one(std::type_identity<Es>{}), ...);
  };
  // Samples of one kind arrive one after another, a property the kind count in the first test
  // depends on.
  messages(std::type_identity<protocol::GameMessage::Kind>{});
  events(std::type_identity<protocol::GameEventMessage::Kind>{});
}

// Compares both the message and its second serialisation: the first catches a value changed on the
// way, the second a text that is not stable. An ASSERT inside the lambda leaves just that sample,
// and the walk goes on to the next.
TEST(ReplayFormat, EveryKindRoundTripsThroughJson) {
  std::size_t kinds = 0;
  std::string previous_kind;
  for_each_sample([&](std::string_view kind, const protocol::GameMessage& message) {
    // Counts changes of label, so five samples in a row count once. The empty starting string
    // makes the first kind count as well.
    if (kind != previous_kind) ++kinds;
    previous_kind = std::string(kind);
    const std::string json = message_to_json(message);
    const auto back = message_from_json(json);
    ASSERT_TRUE(back) << json << "\n" << back.error().to_string();
    EXPECT_EQ(*back, message) << json;
    EXPECT_EQ(message_to_json(*back), json);
  });
  // 36 message kinds besides the game event wrapper, 40 game event kinds.
  EXPECT_EQ(kinds, 76U);
}

// The quick reading takes the written line of every kind, unless a text in it is escaped (the
// samples' texts all are), and gives the message the full reading gives.
TEST(ReplayFormat, EveryKindReadsTheSameBothWays) {
  detail::FullReader full;
  std::size_t quick_lines = 0;
  for_each_sample([&](std::string_view, const protocol::GameMessage& message) {
    std::string json = message_to_json(message);
    // The size has to be taken before the padding is added, because both readers are given the
    // line's own length and the NUL bytes lie beyond it. Pointers into the string are taken after
    // the append, which may reallocate it.
    const std::size_t size = json.size();
    json.append(kLinePadding, '\0');
    std::optional<protocol::GameMessage> quick;
    const bool took = read_message_quick(std::string_view(json.data(), size), quick);
    const std::string_view line(json.data(), size);
    // Checks both directions: taking a line with a backslash fails, and so does refusing one
    // without.
    EXPECT_EQ(took, line.find('\\') == std::string_view::npos) << line;
    // A refused line gives no quick message to compare; the full path for such lines is covered by
    // the round-trip test above.
    if (!took) return;
    ++quick_lines;
    const auto back = full.parse_padded(json.data(), size, 1);
    ASSERT_TRUE(back) << line;
    ASSERT_TRUE(quick.has_value());
    EXPECT_EQ(*quick, std::get<protocol::GameMessage>(*back)) << line;
    EXPECT_EQ(*quick, message) << line;
  });
  // Keeps the test from passing with little compared. There are 76 kinds times 5 seeds, 380
  // samples, so at most 79 of them may be refused.
  EXPECT_GT(quick_lines, 300U);
}

// Pins the exact text, including field order and number forms, where a round trip alone would
// accept a change made to writer and reader together.
TEST(ReplayFormat, LinesUseTheCatalogueNamesAndFlatPayloads) {
  gm::UpdatePosition u;
  u.guid = common::Guid{0x8000ABCD};
  u.flags = 4;
  u.position.landblock_id = 0xA9B40019;
  // The negative zero must keep its sign in the text, and the whole number 84 must keep its ".0".
  u.position.coords = {84.0F, 7.1F, -0.0F};
  u.teleport_sequence = 3;
  EXPECT_EQ(message_to_json(u),
            R"({"kind":"UpdatePosition","flags":4,"position":{"landblock_id":2847146009,"coords":{"x":84.0,"y":7.1,)"
            R"("z":-0.0},"rotation":{"w":1.0,"x":0.0,"y":0.0,"z":0.0}},"instance_sequence":0,"position_sequence":0,)"
            R"("teleport_sequence":3,"force_position_sequence":0,"guid":"0x8000ABCD"})");

  // The wrapper leaves no nesting behind: the event's own kind comes first, then the recipient,
  // then the event's fields. The item is a guid and is written as text, while the location is a
  // plain number, 0x200000 = 2097152.
  protocol::GameEventMessage wield{{common::Guid{0x50000001}}, ge::WieldObject{common::Guid{0x80000010}, 0x200000}};
  EXPECT_EQ(message_to_json(gm::GameEvent{wield}),
            R"({"kind":"WieldObject","recipient":"0x50000001","item":"0x80000010","location":2097152})");

  // Searches for fragments rather than the whole line. The closing brace right after "Chest" is
  // part of the check: it shows that no further description fields were written.
  auto create = protocol::ObjectDescriptionData::with_guid(common::Guid{0x80000020});
  create.movement_buffer = std::vector<std::uint8_t>{0x00, 0x01, 0x3D, 0x00};
  create.public_description.name = "Chest";
  const std::string json = message_to_json(gm::ObjectCreate{create});
  EXPECT_NE(json.find(R"("movement_buffer":"00013d00")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("public_description":{"flags":0,"name":"Chest"})"), std::string::npos) << json;
}

// Sends a 32-bit and a 64-bit value through JSON, using one message that holds a float and another
// that holds a double.
TEST(ReplayFormat, FloatsKeepTheirExactBits) {
  const auto check = [](float f, double d) {
    const protocol::GameEventMessage health{{}, ge::UpdateHealth{common::Guid{1}, f}};
    const auto back = message_from_json(message_to_json(gm::GameEvent{health}));
    ASSERT_TRUE(back) << f << ": " << back.error().to_string();
    const float f2 = std::get<ge::UpdateHealth>(std::get<gm::GameEvent>(back->value()).event.event).health_fraction;
    // Compares bit patterns because == treats 0.0 and -0.0 as equal and would hide a lost sign.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(f2), std::bit_cast<std::uint32_t>(f)) << f;

    const auto d_back = message_from_json(message_to_json(gm::PublicUpdatePropertyFloat{common::Guid{1}, 2, d}));
    ASSERT_TRUE(d_back) << d << ": " << d_back.error().to_string();
    ASSERT_EQ(std::bit_cast<std::uint64_t>(std::get<gm::PublicUpdatePropertyFloat>(d_back->value()).value),
              std::bit_cast<std::uint64_t>(d))
        << d;
  };
  // The ends of the ranges: the largest float is written 3.4028235e+38, a little above it.
  using FL = std::numeric_limits<float>;
  using DL = std::numeric_limits<double>;
  // Covers the largest and smallest normal values, the smallest subnormals of both signs, and the
  // neighbour just below the maximum, where a rounding slip would overflow, reach zero or land on
  // the next value.
  const std::pair<float, double> ends[] = {
      {FL::max(), DL::max()},         {-FL::max(), -DL::max()},       {FL::min(), DL::min()},
      {FL::denorm_min(), DL::denorm_min()}, {-FL::denorm_min(), -DL::denorm_min()}, {FL::epsilon(), DL::epsilon()},
      {std::nextafter(FL::max(), 0.0F), std::nextafter(DL::max(), 0.0)},
  };
  for (const auto& [f, d] : ends) check(f, d);
  std::mt19937 rng(12345);
  std::uniform_int_distribution<std::uint32_t> bits32;
  std::uniform_int_distribution<std::uint64_t> bits64;
  // Random bits rather than random values spread the samples over the whole exponent range,
  // subnormals included.
  for (int i = 0; i < 20000; ++i) {
    float f = std::bit_cast<float>(bits32(rng));
    double d = std::bit_cast<double>(bits64(rng));
    // A NaN travels as the bare text "NaN", which can't carry its sign and payload bits, so the
    // bit comparison would fail. Infinities need no replacement, since their text keeps the sign.
    if (std::isnan(f)) f = 1.5F;
    if (std::isnan(d)) d = 2.5;
    check(f, d);
  }
}

// The text of a float is fmt's shortest "{}" form, with ".0" after a whole number written
// without a point or an exponent: the writer lays out the shortest digits itself, and must give
// the same bytes in every notation (plain, "0.000ddd", d.ddde±XX with two to three exponent digits).
template <typename F>
std::string reference_text(F v) {
  // The non-finite cases must leave first: fmt writes them as "nan" and "inf", which contain
  // neither a point nor an "e" and would come out as "nan.0" and "inf.0". The sign of a NaN is
  // dropped.
  if (std::isnan(v)) return "\"NaN\"";
  if (std::isinf(v)) return v > 0 ? "\"Infinity\"" : "\"-Infinity\"";
  std::string text = fmt::format("{}", v);
  // So the double 1e15 becomes "1000000000000000.0", while 1e16 is already "1e+16" and stays as it
  // is.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// The float overload must be chosen by type: 0.1F widened to double would be written with the
// digits of the double, 0.10000000149011612.
template <typename F>
std::string written_text(F v) {
  fmt::memory_buffer out;
  if constexpr (std::is_same_v<F, float>) {
    write_float(out, v);
  } else {
    write_double(out, v);
  }
  return fmt::to_string(out);
}

TEST(ReplayFormat, FloatTextIsTheShortestFormInFmtsLayout) {
  // The hand-picked values sit around the places where the notation switches: the double 1e-4 is
  // written "0.0001" but 1e-5 is "1e-05", and 1e16 is where doubles go over to an exponent.
  std::vector<float> floats = {0.0F, -0.0F, 1.0F, -1.0F, 0.1F, 92.25F, 1e-5F, 1e-4F, 9.999e-5F, 1e15F, 1e16F,
                               9.999999e15F, 123456789.0F, 16777216.0F, 3.0e38F};
  std::vector<double> doubles = {0.0, -0.0, 1.0, 0.1, 1e-5, 1e-4, 0.000123, 1e15, 1e16, 9999999999999998.0,
                                 123456789012345680.0, 1e100, 1e-100, 1e300, 1e-300};
  using FL = std::numeric_limits<float>;
  using DL = std::numeric_limits<double>;
  // The negated NaN is deliberate too: both signs must give the same text.
  for (const float f : {FL::max(), FL::min(), FL::denorm_min(), FL::infinity(), FL::quiet_NaN()}) {
    floats.push_back(f);
    floats.push_back(-f);
  }
  for (const double d : {DL::max(), DL::min(), DL::denorm_min(), DL::infinity(), DL::quiet_NaN()}) {
    doubles.push_back(d);
    doubles.push_back(-d);
  }
  // The powers of ten run from the subnormals up to the last finite one; 1e39 would overflow a
  // float and 1e309 a double.
  for (int e = -45; e <= 38; ++e) floats.push_back(std::pow(10.0F, static_cast<float>(e)));
  for (int e = -323; e <= 308; ++e) doubles.push_back(std::pow(10.0, e));
  std::mt19937_64 rng(2024);
  for (int i = 0; i < 100000; ++i) {
    floats.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(rng())));
    doubles.push_back(std::bit_cast<double>(rng()));
    // Quarter steps from 0 to 24999.75, all exact in a float, exercise the short plain notation
    // that random bit patterns seldom produce.
    floats.push_back(static_cast<float>(rng() % 100000) / 4.0F);  // the coordinates of a world
  }
  // A failure prints the bits, which identify the value exactly even when it is a NaN.
  for (const float f : floats) ASSERT_EQ(written_text(f), reference_text(f)) << std::bit_cast<std::uint32_t>(f);
  for (const double d : doubles) ASSERT_EQ(written_text(d), reference_text(d)) << std::bit_cast<std::uint64_t>(d);
}

// JSON numbers have no form for infinity or NaN, so they are written as strings and read back from
// them. The NaN is tested with isnan because it is unequal even to itself.
TEST(ReplayFormat, NonFiniteFloatsTravelAsStrings) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(message_to_json(gm::PublicUpdatePropertyFloat{common::Guid{1}, 2, -inf}),
            R"({"kind":"PublicUpdatePropertyFloat","object":"0x00000001","key":2,"value":"-Infinity"})");
  const auto nan = message_from_json(R"({"kind":"PublicUpdatePropertyFloat","value":"NaN"})");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(std::get<gm::PublicUpdatePropertyFloat>(nan->value()).value));
}

// Omitting a field is not an error: the guid left out here reads as the one in a
// default-constructed ObjectDelete.
TEST(ReplayFormat, MissingFieldsTakeTheirEmptyValue) {
  const auto m = message_from_json(R"({"kind":"ObjectDelete"})");
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, protocol::GameMessage{gm::ObjectDelete{}});
}

// A line that must be refused, with the path of the field to blame and the expected message. An
// empty field means that the line as a whole is at fault. Whether the message is compared whole or
// by its start depends on the test.
struct BadLine {
  const char* text;
  const char* field;
  const char* message;
};

TEST(ReplayFormat, MalformedLinesNameTheLineAndTheField) {
  // Paths join nested names with dots and give array positions from zero, so the second item's
  // guid is "items[1].guid". Several cases sit just past a limit, such as 65536 for a 16-bit
  // field, and others are well-formed JSON whose meaning is refused, such as a NaN clock.
  const BadLine cases[] = {
      {R"({"kind":"UpdatePosition","guid":"0x1234"})", "guid", "expected a guid \"0x\" + 8 hex digits, got \"0x1234\""},
      {R"({"kind":"UpdatePosition","position":{"coords":{"x":"a"}}})", "position.coords.x",
       "expected a number (or \"NaN\", \"Infinity\", \"-Infinity\"), got a string"},
      {R"({"kind":"UpdatePosition","teleport_sequence":65536})", "teleport_sequence",
       "out of range for an unsigned 16-bit integer"},
      {R"({"kind":"UpdatePosition","flags":1.5})", "flags", "expected an integer, got a number with a fraction"},
      {R"({"kind":"UpdatePosition","postion":{}})", "postion", "unknown field"},
      {R"({"kind":"ObjectDelete","guid":"0x00000001","guid":"0x00000002"})", "guid", "given twice"},
      {R"({"kind":"ObjectDelete","kind":"ObjectDelete"})", "kind", "given twice"},
      {R"({"kind":"CloseTrade","recipient":"0x50000001","recipient":"0x50000002"})", "recipient", "given twice"},
      {R"({"kind":"ObjectDelete","recipient":"0x50000001"})", "recipient", "unknown field"},
      {R"({"kind":"Teleport"})", "kind", "unknown kind \"Teleport\""},
      {R"({"kind":7})", "kind", "expected a string"},
      {R"({"kind":"ViewContents","items":[{"guid":"0x00000001"},{"guid":true}]})", "items[1].guid",
       "expected a guid string \"0x\" + 8 hex digits or an integer, got true or false"},
      {R"({"kind":"ObjectCreate","movement_buffer":"abc"})", "movement_buffer",
       "expected a hex string of whole bytes, got an odd number of digits"},
      {R"({"kind":"UpdateMotion","movement":{"MoveToObject":{},"TurnToHeading":{}}})", "movement",
       "expected an object with one key of MovementInvalid, MoveToObject, MoveToPosition, TurnToObject, "
       "TurnToHeading"},
      {R"({"kind":"UpdateMotion","movement":{"Jump":{}}})", "movement.Jump",
       "unknown alternative; expected one of MovementInvalid, MoveToObject, MoveToPosition, TurnToObject, "
       "TurnToHeading"},
      {R"({"kind":"ApproachVendor","terms":[1,2,3]})", "terms", "expected an array of 6 values, got 3"},
      {R"({"kind":"UpdateHealth","health_fraction":1e300})", "health_fraction", "out of range for a 32-bit float"},
      {R"({"kind":"UpdatePosition",)", "", "invalid JSON: "},
      {R"([1,2])", "", "expected a JSON object"},
      {R"({"clock":"soon"})", "clock", "expected a number (or \"NaN\", \"Infinity\", \"-Infinity\"), got a string"},
      {R"({"clock":"NaN"})", "clock", "expected a finite number of seconds"},
      {R"({"tick":1})", "tick", "expected null, got an integer"},
      {R"({"step":-1.0})", "step", "expected a step of 0 to 3600 seconds"},
      {R"({"step":0.1,"tick":null})", "step", "a control line holds exactly one key"},
      {R"({"seed_player":{"guid":"0x50000001","nmae":"A"}})", "seed_player.nmae", "unknown field"},
      {R"({"sleep":1})", "sleep", "unknown control key; expected \"kind\", clock, tick, step or seed_player"},
      {R"({"format":"sorrelwick-replay","version":3})", "version",
       "unsupported version 3; this build reads versions 1 to 2"},
      {R"({"format":"other","version":1})", "format", "expected \"sorrelwick-replay\", got \"other\""},
      {R"({"format":"sorrelwick-replay"})", "version", "missing from the header"},
  };
  // One parser serves the whole table, so state left behind by a refused line would disturb the
  // cases after it.
  LineParser parser;
  for (const auto& c : cases) {
    const auto line = parser.parse(c.text, 42);
    ASSERT_FALSE(line) << c.text;
    EXPECT_EQ(line.error().line, 42U) << c.text;
    EXPECT_EQ(line.error().field, c.field) << c.text;
    // Compares just the start, because some messages go on with details, such as the JSON error
    // after "invalid JSON: ". A message shorter than expected still fails, since substr then
    // returns all of it.
    EXPECT_EQ(line.error().message.substr(0, std::string_view(c.message).size()), c.message) << c.text;
  }
  // The parser recovers: the next good line parses.
  EXPECT_TRUE(parser.parse(R"({"tick":null})", 43));
}

// A field that is not one of the record's says which it most likely meant, or what the record
// takes: the whole text, where the table above compares the start.
TEST(ReplayFormat, AnUnknownFieldSuggestsTheCloseNameOrListsTheFields) {
  // A suggestion needs one clearly closest name: "postion" lacks one letter of "position", but
  // "helth" is too far from "health_fraction", so the fields are listed instead. The list holds
  // the event's own fields and leaves out `recipient`, even though the line may carry it.
  const BadLine cases[] = {
      {R"({"kind":"UpdatePosition","postion":{}})", "postion", "unknown field; did you mean \"position\"?"},
      {R"({"seed_player":{"guid":"0x50000001","nmae":"A"}})", "seed_player.nmae",
       "unknown field; did you mean \"name\"?"},
      {R"({"kind":"UpdateHealth","recipient":"0x50000001","helth":0.5})", "helth",
       "unknown field; expected one of guid, health_fraction"},
      {R"({"kind":"ObjectDelete","recipient":"0x50000001"})", "recipient", "unknown field; expected one of guid"},
      // One edit from each of x, y and z: no one of them is the likely one.
      {R"({"kind":"UpdatePosition","position":{"coords":{"w":1}}})", "position.coords.w",
       "unknown field; expected one of x, y, z"},
      {R"({"kind":"CloseTrade","recipient":"0x50000001","item":"0x80000001"})", "item",
       "unknown field; this record has no fields"},
      {R"({"format":"sorrelwick-replay","versoin":2})", "versoin", "unknown field; did you mean \"version\"?"},
  };
  LineParser parser;
  for (const auto& c : cases) {
    const auto line = parser.parse(c.text, 5);
    ASSERT_FALSE(line) << c.text;
    EXPECT_EQ(line.error().field, c.field) << c.text;
    EXPECT_EQ(line.error().message, c.message) << c.text;
  }
}

// A guid is read from its text or from the plain number, in a guid field and in the fields that
// hold an object as a number (a description's `container`); the writer keeps writing the text.
TEST(ReplayFormat, AGuidIsReadAsTextOrAsAnInteger) {
  const auto as_text = message_from_json(R"({"kind":"ObjectDelete","guid":"0x80000A01"})");
  // 2147486209 is 0x80000A01, above the largest signed 32-bit integer, so the number must be read
  // as unsigned.
  const auto as_int = message_from_json(R"({"kind":"ObjectDelete","guid":2147486209})");
  ASSERT_TRUE(as_text && as_int);
  EXPECT_EQ(*as_int, *as_text);
  EXPECT_EQ(message_to_json(*as_int), R"({"kind":"ObjectDelete","guid":"0x80000A01"})");

  const auto contained = message_from_json(
      R"({"kind":"ObjectCreate","guid":1,"public_description":{"container":"0x50000001","wielder":"0x50000002"}})");
  ASSERT_TRUE(contained) << contained.error().to_string();
  const auto& description = std::get<gm::ObjectCreate>(contained->value()).description;
  EXPECT_EQ(description.guid, common::Guid{1});
  EXPECT_EQ(description.public_description.container, 0x50000001U);
  EXPECT_EQ(description.public_description.wielder, 0x50000002U);
  // The container was given as text but is held as a number, so it is written back as one:
  // 0x50000001 is 1342177281.
  EXPECT_NE(message_to_json(*contained).find(R"("container":1342177281)"), std::string::npos);

  // The limits of the two forms: -1 and 4294967296 (2 to the 32nd) fall just outside 32 bits, 1.0
  // is refused although its value is whole, and "0x5" fails because the text form needs exactly
  // eight digits.
  const BadLine cases[] = {
      {R"({"kind":"ObjectDelete","guid":-1})", "guid", "out of range for an unsigned 32-bit integer"},
      {R"({"kind":"ObjectDelete","guid":4294967296})", "guid", "out of range for an unsigned 32-bit integer"},
      {R"({"kind":"ObjectDelete","guid":1.0})", "guid",
       "expected a guid string \"0x\" + 8 hex digits or an integer, got a number with a fraction"},
      {R"({"kind":"ObjectCreate","public_description":{"container":"0x5"}})", "public_description.container",
       "expected an integer or \"0x\" + 8 hex digits, got \"0x5\""},
      {R"({"kind":"ObjectCreate","public_description":{"container":"me"}})", "public_description.container",
       "expected an integer or \"0x\" + 8 hex digits, got \"me\""},
  };
  LineParser parser;
  for (const auto& c : cases) {
    const auto line = parser.parse(c.text, 1);
    ASSERT_FALSE(line) << c.text;
    EXPECT_EQ(line.error().field, c.field) << c.text;
    EXPECT_EQ(line.error().message, c.message) << c.text;
  }
}

// An empty field drops the whole `field "...":` part, so errors about the line itself read
// naturally.
TEST(ReplayFormat, ParseErrorText) {
  EXPECT_EQ((ParseError{12, "position.coords.x", "expected a number"}).to_string(),
            "line 12: field \"position.coords.x\": expected a number");
  EXPECT_EQ((ParseError{3, "", "expected a JSON object"}).to_string(), "line 3: expected a JSON object");
}

TEST(ReplayFormat, ControlLinesRoundTrip) {
  common::WorldPosition at;
  at.landblock_id = 0xA9B40019;
  at.coords = {84.0F, 7.1F, 94.005F};
  // One line of each control kind. The comparison below is between variants, so a line read back
  // as a different kind fails even if its values look alike.
  const ReplayLine lines[] = {Header{}, SetClock{125.0}, Tick{}, Step{0.016},
                              SeedPlayer{common::Guid{0x50000001}, "Ann", at}};
  LineParser parser;
  for (const auto& line : lines) {
    fmt::memory_buffer out;
    write_line(out, line);
    const auto back = parser.parse(fmt::to_string(out), 1);
    ASSERT_TRUE(back) << fmt::to_string(out) << " " << back.error().to_string();
    EXPECT_EQ(*back, line) << fmt::to_string(out);
  }
}

// The format document shows an example line for every kind, and every example reads.
TEST(ReplayFormat, TheDocumentCoversEveryKind) {
  std::ifstream doc(std::string(SORRELWICK_SOURCE_ROOT) + "/docs/replay-format.md");
  ASSERT_TRUE(doc);
  std::set<std::string> documented;
  std::string text;
  LineParser parser;
  std::size_t n = 0;
  while (std::getline(doc, text)) {
    // Counted before the filter, so that a failing example is reported with its real line number
    // in the document.
    ++n;
    // Whatever starts exactly this way must parse as a message, or the test stops. Indented lines
    // and control lines are passed over here.
    if (!text.starts_with("{\"kind\":")) continue;
    const auto line = parser.parse(text, n);
    ASSERT_TRUE(line) << line.error().to_string();
    const auto& message = std::get<protocol::GameMessage>(*line);
    const auto label = [](const auto& k) { return kind_label<std::remove_cvref_t<decltype(k)>>(); };
    // An event is recorded under its inner kind. The wrapper's label would lump the events
    // together, and the check against the samples' labels would then find them missing.
    const auto* wrapped = message.get_if<gm::GameEvent>();
    documented.insert(
        std::string(wrapped ? std::visit(label, wrapped->event.event) : std::visit(label, message.value())));
  }
  for_each_sample([&](std::string_view kind, const protocol::GameMessage&) {
    EXPECT_TRUE(documented.contains(std::string(kind))) << kind << " has no example line in docs/replay-format.md";
  });
  // The first stream has been read to its end, so the document is opened again to get its text in
  // one piece.
  std::ifstream doc2(std::string(SORRELWICK_SOURCE_ROOT) + "/docs/replay-format.md");
  const std::string whole((std::istreambuf_iterator<char>(doc2)), std::istreambuf_iterator<char>());
  // Called at once with the WorldEvent variant, it expands the pack into the list of `kind_name`
  // values, so a kind added to the variant is checked without a change here.
  const auto world_event_kinds = []<typename... Es>(std::type_identity<std::variant<Es...>>) {
    return std::vector<std::string_view>{Es::kind_name...};
  }(std::type_identity<world::events::WorldEvent>{});
  for (const auto kind : world_event_kinds) {
    // World events are looked up as plain text anywhere in the document and not parsed, so the
    // example must be spelled with no space after the colon.
    EXPECT_NE(whole.find(fmt::format("\"kind\":\"{}\"", kind)), std::string::npos)
        << "world event " << kind << " has no example line in docs/replay-format.md";
  }
}

}  // namespace
}  // namespace sorrelwick::replay
