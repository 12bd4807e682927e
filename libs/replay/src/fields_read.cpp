// SPDX-License-Identifier: MIT
// Reading lines. Each line is parsed by simdjson into its reusable document, then walked with the
// field descriptions of fields.hpp. Every failure names the line and the path of the field at
// fault; fields a line leaves out keep their zero or empty value.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>
#include <simdjson.h>

#include "fields.hpp"
#include "line_read.hpp"
#include "sorrelwick/replay/format.hpp"
#include "write_value.hpp"

namespace sorrelwick::replay {

namespace detail {

namespace {

namespace dom = simdjson::dom;

/// Where the reader is inside the line, for error messages.
struct PathPart {
  // Borrowed, not copied: it points at a field-name literal or at a key inside the parsed
  // document, so it must not outlive that document.
  std::string_view name;
  // Meaningful only when `is_index` is set; field steps leave it at zero.
  std::size_t index = 0;
  bool is_index = false;
};

// The state shared by all read functions of one line: the path to the value being read and the
// error, if there is one. Functions extend the path with a `Step` for as long as they work below a
// field or element, and report through `fail`.
class ReadContext {
 public:
  // Returns false so that callers can write `return ctx.fail(...)`. The path is turned into text
  // at once, since the steps are popped as the callers return; call it while the step at fault is
  // still alive. The parts `items`, index 2 and `guid` become `items[2].guid`: the dot goes before
  // a name that has something in front of it, never before an index.
  [[nodiscard]] bool fail(std::string message) {
    std::string field;
    for (const auto& part : path_) {
      if (part.is_index) {
        fmt::format_to(std::back_inserter(field), "[{}]", part.index);
      } else {
        if (!field.empty()) field += '.';
        field += part.name;
      }
    }
    error = ParseError{0, std::move(field), std::move(message)};
    return false;
  }

  // RAII entry of one path step.
  class Step {
   public:
    Step(ReadContext& ctx, PathPart part) : ctx_(ctx) { ctx_.path_.push_back(part); }
    // Pops the last part, whichever it is, so steps must end in the reverse order of their
    // creation. Local variables give that order by themselves.
    ~Step() { ctx_.path_.pop_back(); }
    // A copy would pop the path a second time. Returning a Step from `field` and `element` still
    // works, because the result is constructed directly in the caller's variable.
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

   private:
    ReadContext& ctx_;
  };
  // The result has to be kept in a named variable. As a discarded temporary it would be destroyed
  // at the end of the statement, and the path would lose the step before anything is read.
  [[nodiscard]] Step field(std::string_view name) { return Step(*this, PathPart{name, 0, false}); }
  [[nodiscard]] Step element(std::size_t index) { return Step(*this, PathPart{{}, index, true}); }

  void reset() {
    path_.clear();
    error.reset();
  }

  // Set whenever a read function has returned false; `parse_padded` dereferences it without a
  // test, so a new read function must fail through `fail` or pass on a failure that did.
  std::optional<ParseError> error;

 private:
  std::vector<PathPart> path_;
};

std::string_view type_text(dom::element_type type) {
  switch (type) {
    case dom::element_type::ARRAY: return "an array";
    case dom::element_type::OBJECT: return "an object";
    case dom::element_type::INT64:
    case dom::element_type::UINT64: return "an integer";
    case dom::element_type::DOUBLE: return "a number with a fraction";
    case dom::element_type::STRING: return "a string";
    case dom::element_type::BOOL: return "true or false";
    case dom::element_type::NULL_VALUE: return "null";
  }
  // Stands after the switch and not in a `default`, so a compiler can still warn when an
  // enumerator has no case.
  return "a value";
}

bool expected(ReadContext& ctx, std::string_view what, dom::element el) {
  return ctx.fail(fmt::format("expected {}, got {}", what, type_text(el.type())));
}

// Declared ahead of its definition because values and records nest: a record's fields are read
// with `read_value`, which in turn reads records.
template <typename T>
bool read_value(ReadContext& ctx, dom::element el, T& out);

// The field of `out` named `key`, read from `value`. `seen` tracks the fields already given.
// Lines usually list the fields in declaration order (the writer does), so the field after the
// previous one (`next`) is tried first, by index alone, before the names are compared.
template <typename T>
bool read_named_field(ReadContext& ctx, std::string_view key, dom::element value, T& out, std::uint64_t& seen,
                      std::size_t& next, bool& found) {
  static_assert(Fields<T>::kCount <= kMaxFields, "the given-twice mask has one bit a field");
  bool ok = true;
  // Runs for the one matching field. It moves `next` on even when the field then fails, and enters
  // the path step before the repeat check, so "given twice" is reported at the field itself.
  const auto read_member = [&](std::string_view name, std::size_t index, auto& member) {
    found = true;
    next = index + 1;
    auto step = ctx.field(name);
    // One bit for each field index. Shifting a 64-bit value by 64 or more is undefined, which is
    // why the field count is limited.
    const std::uint64_t bit = std::uint64_t{1} << index;
    if ((seen & bit) != 0) {
      ok = ctx.fail("given twice");
      return;
    }
    seen |= bit;
    using M = std::remove_cvref_t<decltype(member)>;
    if constexpr (is_optional_v<M>) {
      if (value.is_null()) {
        member.reset();
        return;
      }
    }
    ok = read_value(ctx, value, member);
  };
  std::size_t index = 0;
  Fields<T>::each(out, [&](std::string_view name, auto& member) {
    const std::size_t this_index = index++;
    // `each` cannot be stopped, so `!found` turns the remaining visits into no-ops. Index and key
    // must both fit. For Vector3 and the keys `z`, `x`: `z` fails here against index 0, is found
    // by the second walk and sets `next` to 3; `x` then fails here too, and the second walk finds
    // it at 0.
    if (!found && this_index == next && name == key) read_member(name, this_index, member);
  });
  if (found) return ok;
  index = 0;
  Fields<T>::each(out, [&](std::string_view name, auto& member) {
    const std::size_t this_index = index++;
    // Skips the field already compared in the first walk. If nothing matches here either, `found`
    // stays false and the result is true: an unknown key is the caller's decision, not a failure
    // here.
    if (!found && this_index != next && name == key) read_member(name, this_index, member);
  });
  return ok;
}

// The edit distance of two names, counting a swap of neighbours as one edit ("nmae" is one edit
// from "name"): the optimal string alignment distance.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  // Three rows of the distance table are enough: `row` is being filled, `last` is the row above
  // and `before` the one above that, which the swap case needs.
  std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
  // The row for an empty `a`: reaching the first j characters of `b` takes j insertions.
  for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
      // For "nmae" and "name" at i = 3, j = 3, the pairs "ma" and "am" are crossed, so the cell
      // becomes before[1] + 1 = 0 + 1. The final "e" matches and the result stays 1. The test on i
      // also keeps `before` from being read until it holds a real row.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) row[j] = std::min(row[j], before[j - 2] + 1);
    }
    // Rotates the rows without copying: `last` becomes `before`, the new row becomes `last`, and
    // the oldest buffer is left in `row` to be overwritten.
    std::swap(before, last);
    std::swap(last, row);
  }
  return last[b.size()];
}

// "unknown field", and what the record takes instead: the one field a slip of the keyboard away
// (one edit for a short name, two for a longer one), else every field of the record.
std::string unknown_field(std::string_view key, const std::vector<std::string_view>& names) {
  const std::size_t limit = key.size() <= 4 ? 1 : 2;
  std::string_view closest;
  // One above the limit, so `best <= limit` later means that a name within reach was found.
  std::size_t best = limit + 1;
  bool tie = false;
  for (const auto name : names) {
    // Names whose lengths differ by more than the limit are further apart than it: a long key
    // (a line may hold a megabyte of one) costs nothing.
    if (key.size() > name.size() + limit || name.size() > key.size() + limit) continue;
    const std::size_t d = edit_distance(key, name);
    if (d < best) {
      best = d;
      closest = name;
      tie = false;
    } else if (d == best) {
      // Two names at the same distance give no suggestion, unless a closer one turns up later and
      // clears the flag.
      tie = true;
    }
  }
  // "postion" has 7 characters, so its limit is 2; "position" is one insertion away and is
  // suggested if no other name is as close.
  if (best <= limit && !tie) return fmt::format("unknown field; did you mean \"{}\"?", closest);
  if (names.empty()) return "unknown field; this record has no fields";
  return fmt::format("unknown field; expected one of {}", fmt::join(names, ", "));
}

template <typename T>
std::string unknown_field_of(std::string_view key, T& out) {
  // Collected by walking the record, so the list in the message follows the description. This work
  // is done only once a key has already failed.
  std::vector<std::string_view> names;
  Fields<T>::each(out, [&](std::string_view name, auto&) { names.push_back(name); });
  return unknown_field(key, names);
}

/// Reads the fields of `out` from `obj`. Keys that are not fields go to `extra(key, value)`,
/// which returns false (with the error set) or true and whether it knew the key.
template <typename T, typename Extra>
bool read_object(ReadContext& ctx, dom::object obj, T& out, Extra&& extra) {
  // Both live for one object: `seen` catches repeated keys, and `next` carries the guess for the
  // following key from one call to the next.
  std::uint64_t seen = 0;
  std::size_t next = 0;
  for (const auto field : obj) {
    bool found = false;
    if (!read_named_field(ctx, field.key, field.value, out, seen, next, found)) return false;
    if (found) continue;
    bool known = false;
    // Reached only for keys that are not fields of the record, so a record field would take
    // precedence over an extra key of the same name.
    if (!extra(field.key, field.value, known)) return false;
    if (!known) {
      auto step = ctx.field(field.key);
      return ctx.fail(unknown_field_of(field.key, out));
    }
  }
  return true;
}

// Leaves `known` false, so every key that is not a field is an error.
constexpr auto kNoExtra = [](std::string_view, dom::element, bool&) { return true; };

template <typename Int>
bool read_integer(ReadContext& ctx, dom::element el, Int& out) {
  if constexpr (std::is_same_v<Int, std::uint32_t>) {
    // The fields that hold an object as a plain number (a description's `container`, `wielder`)
    // take it in the guid's text form too, as every unsigned 32-bit field does.
    if (el.is_string()) {
      const std::string_view s = el.get_string().value_unsafe();
      // The length is tested first, so the prefix can be indexed safely and exactly 8 characters
      // remain for `guid_value`: "0x0000002A" gives 42, while "0x2A" is refused.
      const auto v = s.size() == 10 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') ? guid_value(s.substr(2))
                                                                                      : std::nullopt;
      if (!v) return ctx.fail(fmt::format("expected an integer or \"0x\" + 8 hex digits, got \"{}\"", s));
      out = *v;
      return true;
    }
  }
  // Signed comes first and covers negative numbers and everything up to the int64 maximum. Larger
  // values reach the unsigned branch below, where only a 64-bit unsigned field has room for them.
  if (el.is_int64()) {
    const std::int64_t v = el.get_int64().value_unsafe();
    if constexpr (std::is_signed_v<Int>) {
      if (v >= std::numeric_limits<Int>::min() && v <= std::numeric_limits<Int>::max()) {
        out = static_cast<Int>(v);
        return true;
      }
    } else {
      // The sign is tested before the cast, since -1 cast to an unsigned 64-bit value would become
      // its maximum.
      if (v >= 0 && static_cast<std::uint64_t>(v) <= std::numeric_limits<Int>::max()) {
        out = static_cast<Int>(v);
        return true;
      }
    }
  } else if (el.is_uint64()) {
    const std::uint64_t v = el.get_uint64().value_unsafe();
    if (v <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
      out = static_cast<Int>(v);
      return true;
    }
  } else {
    // A number written with a fraction or exponent ends up here, even one with a whole value such
    // as 3.0.
    return expected(ctx, "an integer", el);
  }
  return ctx.fail(fmt::format("out of range for {} {}-bit integer", std::is_signed_v<Int> ? "a signed" : "an unsigned",
                              8 * sizeof(Int)));
}

template <typename F>
bool read_floating(ReadContext& ctx, dom::element el, F& out) {
  double v = 0.0;
  if (el.is_string()) {
    const std::string_view s = el.get_string().value_unsafe();
    // JSON has no literals for these three values, so they travel as strings. They skip the range
    // check below, so a caller that needs a finite number must test for it.
    if (s == "NaN") {
      out = std::numeric_limits<F>::quiet_NaN();
    } else if (s == "Infinity") {
      out = std::numeric_limits<F>::infinity();
    } else if (s == "-Infinity") {
      out = -std::numeric_limits<F>::infinity();
    } else {
      return ctx.fail("expected a number (or \"NaN\", \"Infinity\", \"-Infinity\"), got a string");
    }
    return true;
  }
  if (el.is_double()) {
    v = el.get_double().value_unsafe();
  } else if (el.is_int64()) {
    v = static_cast<double>(el.get_int64().value_unsafe());
  } else if (el.is_uint64()) {
    v = static_cast<double>(el.get_uint64().value_unsafe());
  } else {
    return expected(ctx, "a number", el);
  }
  if constexpr (std::is_same_v<F, float>) {
    // Checked on the double before the cast, because converting a double beyond the range of float
    // is undefined. The limit itself is already refused.
    if (!(std::fabs(v) < kFloatFieldLimit)) {
      return ctx.fail("out of range for a 32-bit float");
    }
  }
  out = static_cast<F>(v);
  return true;
}

// A guid: its text form, or the plain number (an id a host holds as an int goes in as it is).
bool read_guid(ReadContext& ctx, dom::element el, common::Guid& out) {
  if (el.is_int64() || el.is_uint64()) {
    std::uint32_t id = 0;
    // Read through a 32-bit integer for its range check: 4294967295 is accepted, while 4294967296
    // and -1 fail with the integer's message.
    if (!read_integer(ctx, el, id)) return false;
    out = common::Guid{id};
    return true;
  }
  if (!el.is_string()) return expected(ctx, "a guid string \"0x\" + 8 hex digits or an integer", el);
  const std::string_view s = el.get_string().value_unsafe();
  if (s.size() != 10 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) {
    return ctx.fail(fmt::format("expected a guid \"0x\" + 8 hex digits, got \"{}\"", s));
  }
  const auto v = guid_value(s.substr(2));
  if (!v) return ctx.fail(fmt::format("expected a guid \"0x\" + 8 hex digits, got \"{}\"", s));
  out = common::Guid{*v};
  return true;
}

// Declared ahead for `read_text`, which comes before the definition.
template <typename Bytes>
bool read_hex(ReadContext& ctx, dom::element el, Bytes& out);

// A text: a JSON string, or {"hex": "..."} holding bytes that are not UTF-8.
bool read_text(ReadContext& ctx, dom::element el, std::string& out) {
  if (el.is_string()) {
    out = std::string(el.get_string().value_unsafe());
    return true;
  }
  if (!el.is_object()) return expected(ctx, "a string", el);
  const dom::object obj = el.get_object().value_unsafe();
  if (obj.size() != 1 || obj.begin().key() != "hex") {
    return ctx.fail("expected a string, or an object with the one key \"hex\"");
  }
  // Errors in the digits are reported one level down, for example at `name.hex`.
  auto step = ctx.field("hex");
  std::vector<std::uint8_t> bytes;
  if (!read_hex(ctx, obj.begin().value(), bytes)) return false;
  // Assigned by range, so zero bytes inside the text are kept.
  out.assign(bytes.begin(), bytes.end());
  return true;
}

template <typename Bytes>
bool read_hex(ReadContext& ctx, dom::element el, Bytes& out) {
  if (!el.is_string()) return expected(ctx, "a hex string", el);
  const std::string_view s = el.get_string().value_unsafe();
  if (s.size() % 2 != 0) return ctx.fail("expected a hex string of whole bytes, got an odd number of digits");
  const std::size_t n = s.size() / 2;
  if constexpr (is_array_v<Bytes>) {
    // A fixed-size array must be given in full; other containers take their size from the digits.
    if (n != out.size()) return ctx.fail(fmt::format("expected {} bytes of hex, got {}", out.size(), n));
  } else {
    out.resize(n);
  }
  // The result is the index of the first pair that does not decode, or `n` when all do. For "00zz"
  // it is 1, and the message quotes the two characters from position 2, "zz".
  if (const std::size_t bad = decode_hex_pairs(s, out); bad != n) {
    return ctx.fail(fmt::format("expected hex digits, got \"{}\"", s.substr(2 * bad, 2)));
  }
  return true;
}

template <typename... Ts>
bool read_variant(ReadContext& ctx, dom::element el, std::variant<Ts...>& out) {
  // The names are in the order of the variant's alternatives and are used for messages only; the
  // match itself is made type by type in `try_one`.
  static constexpr std::string_view kNames[] = {AlternativeName<Ts>::value...};
  const auto names = [] {
    std::string text;
    for (const auto name : kNames) text += (text.empty() ? "" : ", ") + std::string(name);
    return text;
  };
  if (!el.is_object()) return expected(ctx, fmt::format("an object with one key of {}", names()), el);
  const dom::object obj = el.get_object().value_unsafe();
  if (obj.size() != 1) return ctx.fail(fmt::format("expected an object with one key of {}", names()));
  const auto field = *obj.begin();
  bool found = false;
  bool ok = true;
  const auto try_one = [&]<typename A>(std::type_identity<A>) {
    if (found || AlternativeName<A>::value != field.key) return;
    found = true;
    auto step = ctx.field(AlternativeName<A>::value);
    A value{};
    ok = read_value(ctx, field.value, value);
    // `out` changes only after a complete read, so a failed alternative leaves the earlier value
    // in place.
    if (ok) out = std::move(value);
  };
  (try_one(std::type_identity<Ts>{}), ...);
  // `found` tells an unknown key from a known alternative whose value failed; the latter has
  // already set its error and must keep it.
  if (!found) {
    auto step = ctx.field(field.key);
    return ctx.fail(fmt::format("unknown alternative; expected one of {}", names()));
  }
  return ok;
}

// Picks the reader from the type of the target at compile time, and the order of the branches
// matters: `bool` is an integral type and must come before the integers, and byte containers
// before the general vector and array, so that they are read as hex.
template <typename T>
bool read_value(ReadContext& ctx, dom::element el, T& out) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!el.is_bool()) return expected(ctx, "true or false", el);
    out = el.get_bool().value_unsafe();
    return true;
  } else if constexpr (std::is_same_v<T, common::Guid>) {
    return read_guid(ctx, el, out);
  } else if constexpr (std::is_same_v<T, common::PhysicsState>) {
    std::uint32_t bits = 0;
    if (!read_integer(ctx, el, bits)) return false;
    out = common::PhysicsState::from_bits_retain(bits);
    return true;
  } else if constexpr (std::is_floating_point_v<T>) {
    return read_floating(ctx, el, out);
  } else if constexpr (std::is_integral_v<T>) {
    return read_integer(ctx, el, out);
  } else if constexpr (std::is_enum_v<T>) {
    std::underlying_type_t<T> raw{};
    if (!read_integer(ctx, el, raw)) return false;
    // Only the range of the underlying type is checked, so a number without a named enumerator is
    // kept as it is.
    out = static_cast<T>(raw);
    return true;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return read_text(ctx, el, out);
  } else if constexpr (is_boxed_v<T>) {
    return read_value(ctx, el, out.mut());
  } else if constexpr (is_optional_v<T>) {
    if (el.is_null()) {
      out.reset();
      return true;
    }
    // The value is created first and filled in place. After a failure the optional holds a
    // half-read value, which is harmless because the false result makes the callers drop the whole
    // record.
    return read_value(ctx, el, out.emplace());
  } else if constexpr (is_bytes_v<T>) {
    return read_hex(ctx, el, out);
  } else if constexpr (is_pair_v<T>) {
    if (!el.is_array() || el.get_array().value_unsafe().size() != 2) return expected(ctx, "an array of 2 values", el);
    const dom::array a = el.get_array().value_unsafe();
    {
      auto step = ctx.element(0);
      if (!read_value(ctx, a.at(0).value_unsafe(), out.first)) return false;
    }
    auto step = ctx.element(1);
    return read_value(ctx, a.at(1).value_unsafe(), out.second);
  } else if constexpr (is_flat_map_v<T>) {
    if (!el.is_array()) return expected(ctx, "an array of [key, value] pairs", el);
    out.clear();
    const dom::array entries = el.get_array().value_unsafe();
    std::size_t i = 0;
    for (const dom::element entry : entries) {
      auto step = ctx.element(i++);
      std::pair<typename T::key_type, typename T::mapped_type> pair{};
      if (!read_value(ctx, entry, pair)) return false;
      // A repeated key is an error, not an overwrite: [[1, 5], [1, 6]] fails at element [1].
      if (out.contains(pair.first)) return ctx.fail("key given twice");
      out.insert_or_assign(pair.first, std::move(pair.second));
    }
    return true;
  } else if constexpr (is_variant_v<T>) {
    return read_variant(ctx, el, out);
  } else if constexpr (is_vector_v<T>) {
    if (!el.is_array()) return expected(ctx, "an array", el);
    const dom::array a = el.get_array().value_unsafe();
    out.clear();
    out.reserve(a.size());
    std::size_t i = 0;
    for (const dom::element item : a) {
      auto step = ctx.element(i++);
      if (!read_value(ctx, item, out.emplace_back())) return false;
    }
    return true;
  } else if constexpr (is_array_v<T>) {
    if (!el.is_array()) return expected(ctx, fmt::format("an array of {} values", out.size()), el);
    const dom::array a = el.get_array().value_unsafe();
    // Sizes are compared before the loop, so `out[i]` stays in range and no element is left
    // unread.
    if (a.size() != out.size()) {
      return ctx.fail(fmt::format("expected an array of {} values, got {}", out.size(), a.size()));
    }
    std::size_t i = 0;
    for (const dom::element item : a) {
      auto step = ctx.element(i);
      if (!read_value(ctx, item, out[i])) return false;
      ++i;
    }
    return true;
  } else {
    static_assert(Described<T>, "describe this record in fields.hpp");
    if (!el.is_object()) return expected(ctx, "an object", el);
    return read_object(ctx, el.get_object().value_unsafe(), out, kNoExtra);
  }
}

// ---- Messages by kind ----------------------------------------------------------------------

using MessageReader = bool (*)(ReadContext&, dom::object, std::optional<protocol::GameMessage>&);

// Reads into a local `K` and moves it to `out` only when the whole object was good. "kind" is no
// field of the record, so it arrives through `extra`; its value was already used to choose this
// function.
template <typename K>
bool read_message_kind(ReadContext& ctx, dom::object obj, std::optional<protocol::GameMessage>& out) {
  K kind{};
  bool kind_seen = false;
  const auto extra = [&](std::string_view key, dom::element, bool& known) {
    if (key != "kind") return true;
    known = true;
    // An assignment, not a comparison: it records the first "kind" and returns true in one step.
    if (!kind_seen) return kind_seen = true;
    auto step = ctx.field("kind");
    return ctx.fail("given twice");
  };
  if (!read_object(ctx, obj, kind, extra)) return false;
  out.emplace(std::move(kind));
  return true;
}

template <typename E>
bool read_event_kind(ReadContext& ctx, dom::object obj, std::optional<protocol::GameMessage>& out) {
  protocol::GameEventMessage message{{}, E{}};
  // Refers into `message`, so the fields are read straight into place. It must not be used once
  // `message` has been moved from.
  auto& event = std::get<E>(message.event);
  bool kind_seen = false;
  bool recipient_seen = false;
  const auto extra = [&](std::string_view key, dom::element value, bool& known) {
    if (key != "kind" && key != "recipient") return true;
    known = true;
    bool& seen = key == "kind" ? kind_seen : recipient_seen;
    auto step = ctx.field(key);
    if (seen) return ctx.fail("given twice");
    seen = true;
    // Nothing is left to check in "kind", so only the recipient's value is read. A line without a
    // recipient keeps the header's empty value.
    return key == "kind" || read_guid(ctx, value, message.header.recipient);
  };
  if (!read_object(ctx, obj, event, extra)) return false;
  out.emplace(protocol::game_messages::GameEvent{std::move(message)});
  return true;
}

using KindTable = absl::flat_hash_map<std::string_view, MessageReader>;

template <typename... Ks>
void add_message_kinds(KindTable& table, std::type_identity<std::variant<Ks...>>) {
  const auto add = [&]<typename K>(std::type_identity<K>) {
    // The wrapper kind gets no entry, because a line names the event itself; `add_event_kinds`
    // registers those.
    if constexpr (!std::is_same_v<K, gm::GameEvent>) table.emplace(kind_label<K>(), &read_message_kind<K>);
  };
  (add(std::type_identity<Ks>{}), ...);
}

template <typename... Es>
void add_event_kinds(KindTable& table, std::type_identity<std::variant<Es...>>) {
  (table.emplace(kind_label<Es>(), &read_event_kind<Es>), ...);
}

// Built once, on the first call, and then only read; initialisation of a local static is safe
// across threads. The keys are views, so the names must live as long as the table.
const KindTable& kind_table() {
  static const KindTable table = [] {
    KindTable t;
    add_message_kinds(t, std::type_identity<protocol::GameMessage::Kind>{});
    add_event_kinds(t, std::type_identity<protocol::GameEventMessage::Kind>{});
    return t;
  }();
  return table;
}

// ---- Control lines -----------------------------------------------------------------------

bool read_control(ReadContext& ctx, dom::object obj, std::optional<ReplayLine>& out) {
  // Must come first, since an empty object has no first entry to look at.
  if (obj.size() == 0) return ctx.fail("empty object: expected a \"kind\" or a control key");
  const auto first = *obj.begin();
  const std::string_view key = first.key;
  // Only the first key decides that this is a header, and its two keys may come in either order.
  if (key == "format" || key == "version") {
    std::string format;
    std::uint32_t version = 0;
    bool has_format = false;
    bool has_version = false;
    for (const auto field : obj) {
      auto step = ctx.field(field.key);
      // A second "format" or "version" fails its `!has_...` test and drops to the last branch,
      // which tells a repeat from an unknown key.
      if (field.key == "format" && !has_format) {
        if (!read_value(ctx, field.value, format)) return false;
        if (format != kFormatName) return ctx.fail(fmt::format("expected \"{}\", got \"{}\"", kFormatName, format));
        has_format = true;
      } else if (field.key == "version" && !has_version) {
        if (!read_integer(ctx, field.value, version)) return false;
        if (version < kOldestFormatVersion || version > kFormatVersion) {
          return ctx.fail(fmt::format("unsupported version {}; this build reads versions {} to {}", version,
                                      kOldestFormatVersion, kFormatVersion));
        }
        has_version = true;
      } else {
        return ctx.fail(field.key == "format" || field.key == "version" ? "given twice"
                                                                         : unknown_field(field.key, {"format", "version"}));
      }
    }
    if (!has_format || !has_version) {
      auto step = ctx.field(has_format ? "version" : "format");
      return ctx.fail("missing from the header");
    }
    out.emplace(Header{version});
    return true;
  }
  // Headers have returned by now. The other control lines carry one value under one key, so a
  // second key is refused before any value is read.
  if (obj.size() != 1) {
    auto step = ctx.field(key);
    return ctx.fail("a control line holds exactly one key");
  }
  auto step = ctx.field(key);
  if (key == "clock") {
    SetClock clock;
    if (!read_floating(ctx, first.value, clock.seconds)) return false;
    // `read_floating` also accepts the strings "NaN" and "Infinity", which make no usable clock.
    if (!std::isfinite(clock.seconds)) return ctx.fail("expected a finite number of seconds");
    out.emplace(clock);
  } else if (key == "tick") {
    if (!first.value.is_null()) return expected(ctx, "null", first.value);
    out.emplace(Tick{});
  } else if (key == "step") {
    // The control record `Step`, not the path helper of the same name inside ReadContext.
    Step s;
    if (!read_floating(ctx, first.value, s.seconds)) return false;
    // Both ends are allowed: 0 and 3600 pass, -0.5 and 3600.5 do not. NaN would slip through the
    // two comparisons, so the finite test is needed.
    if (!std::isfinite(s.seconds) || s.seconds < 0.0 || s.seconds > 3600.0) {
      return ctx.fail("expected a step of 0 to 3600 seconds");
    }
    out.emplace(s);
  } else if (key == "seed_player") {
    SeedPlayer seed;
    if (!first.value.is_object()) return expected(ctx, "an object", first.value);
    if (!read_object(ctx, first.value.get_object().value_unsafe(), seed, kNoExtra)) return false;
    out.emplace(std::move(seed));
  } else {
    return ctx.fail("unknown control key; expected \"kind\", clock, tick, step or seed_player");
  }
  return true;
}

}  // namespace

struct FullReader::State {
  // Kept between lines so that its memory is reused. It owns the parsed document, so elements and
  // strings taken from it are valid only until the next parse.
  simdjson::dom::parser parser;
  ReadContext ctx;
};

// simdjson may read this many bytes past the end of the text, so the padding promised to
// `parse_padded` must cover it.
static_assert(kLinePadding >= simdjson::SIMDJSON_PADDING);

FullReader::FullReader() : state_(std::make_unique<State>()) {}
// Defined here, where `State` is complete, as the unique_ptr needs for deletion. A moved-from
// reader has no state and must not parse until it is assigned a new one.
FullReader::~FullReader() = default;
FullReader::FullReader(FullReader&&) noexcept = default;
FullReader& FullReader::operator=(FullReader&&) noexcept = default;

// The caller guarantees kLinePadding readable bytes after `size`. A "kind" key selects a reader
// from the table; without one the object must be a control line.
tl::expected<ReplayLine, ParseError> FullReader::parse_padded(const char* data, std::size_t size,
                                                             std::size_t line_number) {
  auto& state = *state_;
  const auto failed = [&](std::string field, std::string message) {
    return tl::unexpected(ParseError{line_number, std::move(field), std::move(message)});
  };
  dom::element root;
  // The `false` tells simdjson not to copy the input into a padded buffer of its own, so it relies
  // on the caller's padding.
  if (const auto error = state.parser.parse(data, size, false).get(root)) {
    return failed("", fmt::format("invalid JSON: {}", simdjson::error_message(error)));
  }
  if (!root.is_object()) return failed("", "expected a JSON object");
  const dom::object obj = root.get_object().value_unsafe();

  // Drops the error of an earlier line, which the reused context would otherwise still hold.
  state.ctx.reset();
  dom::element kind;
  // Looked up by name, so "kind" may stand anywhere in the line.
  if (obj.at_key("kind").get(kind) == simdjson::SUCCESS) {
    if (!kind.is_string()) return failed("kind", "expected a string");
    const std::string_view name = kind.get_string().value_unsafe();
    const auto& table = kind_table();
    const auto it = table.find(name);
    if (it == table.end()) return failed("kind", fmt::format("unknown kind \"{}\"", name));
    std::optional<protocol::GameMessage> message;
    if (!it->second(state.ctx, obj, message)) {
      auto error = std::move(*state.ctx.error);
      error.line = line_number;
      return tl::unexpected(std::move(error));
    }
    return ReplayLine{std::move(*message)};
  }
  std::optional<ReplayLine> line;
  if (!read_control(state.ctx, obj, line)) {
    auto error = std::move(*state.ctx.error);
    error.line = line_number;
    return tl::unexpected(std::move(error));
  }
  return std::move(*line);
}

}  // namespace detail

// Hidden like the reader it holds: nothing outside the library sees either.
struct [[gnu::visibility("hidden")]] LineParser::Impl {
  std::string buffer;  // the line, followed by a zero byte and the rest of the padding
  // The fallback for lines that the quick reader does not take.
  detail::FullReader full;
};

LineParser::LineParser() : impl_(std::make_unique<Impl>()) {}
LineParser::~LineParser() = default;
LineParser::LineParser(LineParser&&) noexcept = default;
LineParser& LineParser::operator=(LineParser&&) noexcept = default;

// Copies the line into the padded buffer and tries `read_message_quick` first. When that declines,
// the full reader starts over on the same bytes, and the errors returned are its own. The buffer
// is shared state, so one parser must not be used by two threads at once.
tl::expected<ReplayLine, ParseError> LineParser::parse(std::string_view text, std::size_t line_number) {
  auto& impl = *impl_;
  // Grows only, so after the longest line has been seen no further allocation is needed here.
  if (impl.buffer.size() < text.size() + detail::kLinePadding) {
    impl.buffer.resize(text.size() + detail::kLinePadding);
  }
  std::memcpy(impl.buffer.data(), text.data(), text.size());
  // The buffer may still hold the tail of a longer earlier line; the zero byte separates it from
  // this one.
  impl.buffer[text.size()] = '\0';
  std::optional<protocol::GameMessage> message;
  if (detail::read_message_quick(std::string_view(impl.buffer.data(), text.size()), message)) {
    // Built in place: the message is moved once.
    return tl::expected<ReplayLine, ParseError>(tl::in_place, std::in_place_type<protocol::GameMessage>,
                                                std::move(*message));
  }
  return impl.full.parse_padded(impl.buffer.data(), text.size(), line_number);
}

tl::expected<protocol::GameMessage, ParseError> message_from_json(std::string_view text) {
  // A new parser for each call, with its buffers allocated afresh; for many lines a single
  // LineParser is cheaper.
  LineParser parser;
  auto line = parser.parse(text, 1);
  if (!line) return tl::unexpected(std::move(line.error()));
  if (auto* message = std::get_if<protocol::GameMessage>(&*line)) return std::move(*message);
  return tl::unexpected(ParseError{1, "", "expected a message (a line with a \"kind\"), got a control line"});
}

}  // namespace sorrelwick::replay
