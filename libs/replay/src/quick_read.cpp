// SPDX-License-Identifier: MIT
// The quick reading of a message line: one pass over the text, straight into the message, walked
// with the same field descriptions as the full reading. It takes the forms whose meaning it can be
// sure of, which are the forms the writer makes and the usual variations of them (whitespace,
// field order, integers for floats, exponents); at anything else it gives up and the full
// reading reads the line. It never makes an error of its own.
//
// What it must agree on with the full reading (simdjson's document, then fields_read.cpp):
// - JSON: the grammar of RFC 8259, strings of valid UTF-8 without control characters;
// - numbers: a number without '.' or exponent is an integer (simdjson's int64 or uint64), any
//   other is the double nearest to its decimal value; a float field takes that double rounded
//   to float. Integers of 20 digits or more, and -0, are left to the full reading (their type in
//   the document depends on simdjson's rules for them);
// - the fields: unknown keys, fields given twice, and values of the wrong type are errors, so it
//   gives up on them; fields left out keep their empty value; null clears an optional.

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "fields.hpp"
#include "line_read.hpp"
#include "sorrelwick/common/utf8.hpp"
#include "write_value.hpp"

// Internal to the library: kept out of a shared build's exports.
#pragma GCC visibility push(hidden)
namespace sorrelwick::replay::detail {
namespace {

/// A JSON number as written: its digits (while there are at most 19 of them), the power of ten
/// they are scaled by, and what kind of number the full reading takes it for.
struct Number {
  const char* begin = nullptr;
  const char* end = nullptr;
  std::uint64_t digits = 0;
  int exponent = 0;  // value = digits * 10^exponent, when `exact`
  bool negative = false;
  bool integer = true;  // no '.' and no exponent
  bool exact = true;    // `digits` holds every digit (there are at most 19)
};

constexpr int kMaxDigits = 19;  // 10^19 - 1 < 2^64

// The powers of ten that are exact doubles.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The bytes a string holds as they are, in the common case: printable ASCII but the quote and the
// backslash.
constexpr auto kPlainStringByte = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

class Quick {
 public:
  Quick(const char* at, const char* end) : p_(at), end_(end) {}

  /// The whole line: `{"kind":"<name>", ...}` and nothing after it but whitespace.
  bool line(std::optional<protocol::GameMessage>& out);

  // ---- Tokens ----------------------------------------------------------------------------

  void skip_space() {
    while (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t') ++p_;
  }
  [[gnu::always_inline]] void space() {
    if (static_cast<unsigned char>(*p_) <= ' ') skip_space();
  }
  [[gnu::always_inline]] bool take(char c) {
    space();
    if (*p_ != c) return false;
    ++p_;
    return true;
  }
  // Whether the next token is the literal `word` (taken when it is).
  [[gnu::always_inline]] bool literal(std::string_view word) {
    space();
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (p_[i] != word[i]) return false;  // stops at the zero byte after the line at the latest
    }
    p_ += word.size();
    return true;
  }
  bool null() { return literal("null"); }

  /// A string without escapes or control characters, as the bytes between its quotes; bytes
  /// past ASCII must be valid UTF-8.
  bool plain_string(std::string_view& out) {
    if (!take('"')) return false;
    const char* from = p_;
    const char* p = p_;
    while (kPlainStringByte[static_cast<unsigned char>(*p)]) ++p;
    bool ascii = true;
    while (*p != '"') {
      const auto c = static_cast<unsigned char>(*p);
      if (c < 0x20 || c == '\\') return false;  // the end of the line, a control character, an escape
      if (c >= 0x80) ascii = false;
      ++p;
    }
    out = std::string_view(from, static_cast<std::size_t>(p - from));
    p_ = p + 1;
    return ascii || common::utf8::is_valid(out);
  }
  bool key(std::string_view& out) { return plain_string(out) && take(':'); }
  /// Whether the next key is `name` (taken with its ':' when it is). `name` holds no quote,
  /// backslash or control character, so the quoted name followed by a quote is that key.
  [[gnu::always_inline]] bool key_is(std::string_view name) {
    space();
    // Reads at most name.size() + 1 bytes past the quote, within the padding; a match cannot
    // pass the zero byte that ends the line, which no name holds.
    const char* p = p_;
    if (*p != '"' || name.size() >= kLinePadding || std::memcmp(p + 1, name.data(), name.size()) != 0 ||
        p[name.size() + 1] != '"') {
      return false;
    }
    p += name.size() + 2;
    while (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t') ++p;
    if (*p != ':') return false;
    p_ = p + 1;
    return true;
  }

  bool number(Number& n);
  /// The common forms of a number for a floating field, -?digits(.digits)? with at most 19
  /// digits in all, converted exactly as `floating` converts them; false, with nothing taken,
  /// for any other text (which `floating` then reads the long way).
  bool plain_decimal(double& out);

  // ---- Values, by the type read ----------------------------------------------------------

  template <typename Int>
  bool integer(Int& out);
  template <typename F>
  bool floating(F& out);
  bool guid(common::Guid& out);
  template <typename Bytes>
  bool hex(Bytes& out);
  template <typename T>
  bool value(T& out);
  template <typename... Ts>
  bool variant(std::variant<Ts...>& out);
  template <typename T>
  bool object(T& out);
  /// One field of `out` at the reader's place: its key, ':' and value. A key that is not a field
  /// goes to `extra(key)`, which reads its value and returns true, or returns false. False too
  /// when the field was given before or its value does not read.
  template <typename T, typename Extra>
  bool member(T& out, std::uint64_t& seen, std::size_t& next, Extra&& extra);
  template <typename T, typename Extra>
  bool rest_of_object(T& out, std::uint64_t seen, std::size_t next, Extra&& extra);

  bool at_end() {
    space();
    return p_ == end_;
  }

 private:
  const char* p_;
  const char* end_;
};

bool Quick::number(Number& n) {
  space();
  const char* p = p_;
  n.begin = p;
  if (*p == '-') {
    n.negative = true;
    ++p;
  }
  std::uint64_t digits = 0;
  int count = 0;
  int exponent = 0;
  if (*p == '0') {
    ++p;
    count = 1;
  } else if (*p >= '1' && *p <= '9') {
    while (is_digit(*p)) {
      digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
      ++count;
    }
  } else {
    return false;
  }
  if (*p == '.') {
    ++p;
    n.integer = false;
    if (!is_digit(*p)) return false;
    const char* fraction = p;
    while (is_digit(*p)) digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
    exponent = -static_cast<int>(p - fraction);
    count += static_cast<int>(p - fraction);
  }
  if (*p == 'e' || *p == 'E') {
    ++p;
    n.integer = false;
    bool negative_exponent = false;
    if (*p == '+' || *p == '-') negative_exponent = *p++ == '-';
    if (!is_digit(*p)) return false;
    int e = 0;
    int e_digits = 0;
    while (is_digit(*p)) {
      if (++e_digits > 4) return false;  // left to the full reading
      e = e * 10 + (*p++ - '0');
    }
    exponent += negative_exponent ? -e : e;
  }
  // Past 19 digits `digits` has wrapped and means nothing; `exact` says so.
  n.digits = digits;
  n.exponent = exponent;
  n.exact = count <= kMaxDigits;
  n.end = p;
  p_ = p;
  return true;
}

template <typename Int>
bool Quick::integer(Int& out) {
  // The usual case first: a non-negative integer of at most 19 digits, without a leading zero.
  space();
  if (is_digit(*p_)) {
    const char* p = p_;
    std::uint64_t v = 0;
    while (is_digit(*p)) v = v * 10 + static_cast<std::uint64_t>(*p++ - '0');
    const auto count = p - p_;
    if (count <= kMaxDigits && (count == 1 || *p_ != '0') && *p != '.' && *p != 'e' && *p != 'E') {
      if (v > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return false;
      out = static_cast<Int>(v);
      p_ = p;
      return true;
    }
  }
  Number n;
  if (!number(n) || !n.integer || !n.exact) return false;
  if (n.negative) {
    if (n.digits == 0 || n.digits > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    if constexpr (std::is_signed_v<Int>) {
      const auto v = -static_cast<std::int64_t>(n.digits);
      if (v < std::numeric_limits<Int>::min()) return false;
      out = static_cast<Int>(v);
      return true;
    } else {
      return false;
    }
  }
  if (n.digits > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return false;
  out = static_cast<Int>(n.digits);
  return true;
}

bool Quick::plain_decimal(double& out) {
  const char* p = p_;
  const bool negative = *p == '-';
  if (negative) ++p;
  if (!is_digit(*p) || (p[0] == '0' && is_digit(p[1]))) return false;
  const char* from = p;
  std::uint64_t digits = 0;
  while (is_digit(*p)) digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
  auto count = p - from;
  if (*p == '.') {
    const char* fraction = ++p;
    while (is_digit(*p)) digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
    const auto places = p - fraction;
    if (places == 0 || places > 22 || count + places > kMaxDigits || digits > (std::uint64_t{1} << 53)) return false;
    if (*p == 'e' || *p == 'E') return false;
    // Both operands are exact doubles: the one rounding of the quotient gives the nearest double.
    const double v = static_cast<double>(digits) / kPowersOfTen[places];
    out = negative ? -v : v;
  } else {
    if (count > kMaxDigits || *p == 'e' || *p == 'E') return false;
    // As the full reading: the integer (int64 or uint64), then converted to double.
    if (negative && (digits == 0 || digits > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
      return false;
    }
    out = negative ? static_cast<double>(-static_cast<std::int64_t>(digits)) : static_cast<double>(digits);
  }
  p_ = p;
  return true;
}

template <typename F>
bool Quick::floating(F& out) {
  space();
  if (*p_ == '"') {
    std::string_view s;
    if (!plain_string(s)) return false;
    if (s == "NaN") {
      out = std::numeric_limits<F>::quiet_NaN();
    } else if (s == "Infinity") {
      out = std::numeric_limits<F>::infinity();
    } else if (s == "-Infinity") {
      out = -std::numeric_limits<F>::infinity();
    } else {
      return false;
    }
    return true;
  }
  double v = 0.0;
  if (plain_decimal(v)) {
    if constexpr (std::is_same_v<F, float>) {
      if (!(std::fabs(v) < kFloatFieldLimit)) return false;
    }
    out = static_cast<F>(v);
    return true;
  }
  Number n;
  if (!number(n)) return false;
  if (n.integer) {
    if (!n.exact) return false;
    // As the full reading: the integer, then converted to double.
    if (n.negative) {
      if (n.digits == 0 || n.digits > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return false;
      }
      v = static_cast<double>(-static_cast<std::int64_t>(n.digits));
    } else {
      v = static_cast<double>(n.digits);
    }
  } else if (n.exact && n.digits <= (std::uint64_t{1} << 53) && n.exponent >= -22 && n.exponent <= 22) {
    // Both operands are exact doubles, so the one rounding of the product or quotient gives the
    // double nearest to the decimal value.
    v = static_cast<double>(n.digits);
    v = n.exponent < 0 ? v / kPowersOfTen[-n.exponent] : v * kPowersOfTen[n.exponent];
    if (n.negative) v = -v;
  } else {
    // The nearest double to the text, as the full reading gives it whatever the digits.
    const auto [end, error] = std::from_chars(n.begin, n.end, v);
    if (error != std::errc() || end != n.end) return false;
  }
  if constexpr (std::is_same_v<F, float>) {
    if (!(std::fabs(v) < kFloatFieldLimit)) return false;
  }
  out = static_cast<F>(v);
  return true;
}

bool Quick::guid(common::Guid& out) {
  if (!take('"')) return false;
  if (p_[0] != '0' || (p_[1] != 'x' && p_[1] != 'X')) return false;
  const auto v = guid_value(std::string_view(p_ + 2, 8));
  if (!v || p_[10] != '"') return false;
  p_ += 11;
  out = common::Guid{*v};
  return true;
}

template <typename Bytes>
bool Quick::hex(Bytes& out) {
  std::string_view s;
  if (!plain_string(s) || s.size() % 2 != 0) return false;
  const std::size_t n = s.size() / 2;
  if constexpr (is_array_v<Bytes>) {
    if (n != out.size()) return false;
  } else {
    out.resize(n);
  }
  return decode_hex_pairs(s, out) == n;
}

template <typename... Ts>
bool Quick::variant(std::variant<Ts...>& out) {
  if (!take('{')) return false;
  bool found = false;
  bool ok = false;
  const auto try_one = [&]<typename A>(std::type_identity<A>) {
    if (found || !key_is(AlternativeName<A>::value)) return;
    found = true;
    A value{};
    ok = this->value(value);
    if (ok) out = std::move(value);
  };
  (try_one(std::type_identity<Ts>{}), ...);
  return ok && take('}');  // one key only
}

template <typename T, typename Extra>
bool Quick::member(T& out, std::uint64_t& seen, std::size_t& next, Extra&& extra) {
  bool found = false;
  bool ok = false;
  const auto read_member = [&](std::size_t index, auto& member) {
    found = true;
    next = index + 1;
    const std::uint64_t bit = std::uint64_t{1} << index;
    if ((seen & bit) != 0) return;  // given twice
    seen |= bit;
    using M = std::remove_cvref_t<decltype(member)>;
    if constexpr (is_optional_v<M>) {
      if (null()) {
        member.reset();
        ok = true;
        return;
      }
    }
    ok = value(member);
  };
  // The writer lists the fields in declaration order: the one after the previous one is tried
  // first, by its name alone.
  const std::size_t expected = next;
  Fields<T>::at(out, expected, [&](std::string_view name, auto& member) {
    if (key_is(name)) read_member(expected, member);
  });
  if (found) return ok;
  std::size_t index = 0;
  Fields<T>::each(out, [&](std::string_view name, auto& member) {
    const std::size_t this_index = index++;
    if (!found && this_index != expected && key_is(name)) read_member(this_index, member);
  });
  if (found) return ok;
  std::string_view name;
  return key(name) && extra(name);
}

template <typename T, typename Extra>
bool Quick::rest_of_object(T& out, std::uint64_t seen, std::size_t next, Extra&& extra) {
  for (;;) {
    space();
    if (*p_ == '}') {
      ++p_;
      return true;
    }
    if (*p_ != ',') return false;
    ++p_;
    if (!member(out, seen, next, extra)) return false;
  }
}

template <typename T>
bool Quick::object(T& out) {
  if (!take('{')) return false;
  space();
  if (*p_ == '}') {
    ++p_;
    return true;
  }
  std::uint64_t seen = 0;
  std::size_t next = 0;
  const auto no_extra = [](std::string_view) { return false; };
  return member(out, seen, next, no_extra) && rest_of_object(out, seen, next, no_extra);
}

template <typename T>
bool Quick::value(T& out) {
  if constexpr (std::is_same_v<T, bool>) {
    if (literal("true")) {
      out = true;
      return true;
    }
    if (literal("false")) {
      out = false;
      return true;
    }
    return false;
  } else if constexpr (std::is_same_v<T, common::Guid>) {
    return guid(out);
  } else if constexpr (std::is_same_v<T, common::PhysicsState>) {
    std::uint32_t bits = 0;
    if (!integer(bits)) return false;
    out = common::PhysicsState::from_bits_retain(bits);
    return true;
  } else if constexpr (std::is_floating_point_v<T>) {
    return floating(out);
  } else if constexpr (std::is_integral_v<T>) {
    return integer(out);
  } else if constexpr (std::is_enum_v<T>) {
    std::underlying_type_t<T> raw{};
    if (!integer(raw)) return false;
    out = static_cast<T>(raw);
    return true;
  } else if constexpr (std::is_same_v<T, std::string>) {
    std::string_view s;
    if (!plain_string(s)) return false;  // a {"hex": ...} too is left to the full reading
    out.assign(s);
    return true;
  } else if constexpr (is_boxed_v<T>) {
    return value(out.mut());
  } else if constexpr (is_optional_v<T>) {
    if (null()) {
      out.reset();
      return true;
    }
    return value(out.emplace());
  } else if constexpr (is_bytes_v<T>) {
    return hex(out);
  } else if constexpr (is_pair_v<T>) {
    return take('[') && value(out.first) && take(',') && value(out.second) && take(']');
  } else if constexpr (is_flat_map_v<T>) {
    if (!take('[')) return false;
    out.clear();
    if (take(']')) return true;
    do {
      std::pair<typename T::key_type, typename T::mapped_type> pair{};
      if (!value(pair) || out.contains(pair.first)) return false;
      out.insert_or_assign(pair.first, std::move(pair.second));
    } while (take(','));
    return take(']');
  } else if constexpr (is_variant_v<T>) {
    return variant(out);
  } else if constexpr (is_vector_v<T>) {
    if (!take('[')) return false;
    out.clear();
    if (take(']')) return true;
    do {
      if (!value(out.emplace_back())) return false;
    } while (take(','));
    return take(']');
  } else if constexpr (is_array_v<T>) {
    if (!take('[')) return false;
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (i != 0 && !take(',')) return false;
      if (!value(out[i])) return false;
    }
    return take(']');
  } else {
    static_assert(Described<T>, "describe this record in fields.hpp");
    return object(out);
  }
}

// ---- Messages by kind ----------------------------------------------------------------------

// Reads the rest of a line whose `{"kind":"<K's name>"` is taken.
using QuickMessageReader = bool (*)(Quick&, std::optional<protocol::GameMessage>&);

template <typename K>
bool quick_message_kind(Quick& in, std::optional<protocol::GameMessage>& out) {
  K kind{};
  if (!in.rest_of_object(kind, 0, 0, [](std::string_view) { return false; })) return false;
  out.emplace(std::move(kind));
  return true;
}

template <typename E>
bool quick_event_kind(Quick& in, std::optional<protocol::GameMessage>& out) {
  protocol::GameEventMessage message{{}, E{}};
  auto& event = std::get<E>(message.event);
  bool recipient_seen = false;
  const auto recipient = [&](std::string_view key) {
    if (key != "recipient" || recipient_seen) return false;
    recipient_seen = true;
    return in.guid(message.header.recipient);
  };
  if (!in.rest_of_object(event, 0, 0, recipient)) return false;
  out.emplace(protocol::game_messages::GameEvent{std::move(message)});
  return true;
}

// Whether a kind's fields leave the keys the line itself uses alone: the full reading tries the
// fields before "kind" and "recipient", so a kind with a field of that name reads differently.
template <typename T>
bool has_field_named(std::initializer_list<std::string_view> names) {
  T sample{};
  bool found = false;
  Fields<T>::each(sample, [&](std::string_view name, auto&) {
    for (const auto n : names) found = found || name == n;
  });
  return found;
}

using QuickKindTable = absl::flat_hash_map<std::string_view, QuickMessageReader>;

template <typename... Ks>
void add_message_kinds(QuickKindTable& table, std::type_identity<std::variant<Ks...>>) {
  const auto add = [&]<typename K>(std::type_identity<K>) {
    if constexpr (!std::is_same_v<K, gm::GameEvent>) {
      if (!has_field_named<K>({"kind"})) table.emplace(kind_label<K>(), &quick_message_kind<K>);
    }
  };
  (add(std::type_identity<Ks>{}), ...);
}

template <typename... Es>
void add_event_kinds(QuickKindTable& table, std::type_identity<std::variant<Es...>>) {
  const auto add = [&]<typename E>(std::type_identity<E>) {
    if (!has_field_named<E>({"kind", "recipient"})) table.emplace(kind_label<E>(), &quick_event_kind<E>);
  };
  (add(std::type_identity<Es>{}), ...);
}

const QuickKindTable& quick_kind_table() {
  static const QuickKindTable table = [] {
    QuickKindTable t;
    add_message_kinds(t, std::type_identity<protocol::GameMessage::Kind>{});
    add_event_kinds(t, std::type_identity<protocol::GameEventMessage::Kind>{});
    return t;
  }();
  return table;
}

bool Quick::line(std::optional<protocol::GameMessage>& out) {
  std::string_view kind;
  if (!take('{') || !key_is("kind") || !plain_string(kind)) return false;
  const auto& table = quick_kind_table();
  const auto it = table.find(kind);
  return it != table.end() && it->second(*this, out) && at_end();
}

}  // namespace

bool read_message_quick(std::string_view text, std::optional<protocol::GameMessage>& out) {
  Quick in(text.data(), text.data() + text.size());
  return in.line(out);
}

}  // namespace sorrelwick::replay::detail
#pragma GCC visibility pop
