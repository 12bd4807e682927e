// SPDX-License-Identifier: MIT
#include "sorrelwick/world/sky/sky_snapshot.hpp"

#include <cmath>
#include <iterator>

namespace sorrelwick::world::sky {

namespace {

// Floats print in their shortest round-trip form and always show that they are floats:
// 1.0 rather than 1, -0.0 rather than -0.
void append_float(std::string& out, float v) {
  // The sign of a NaN is dropped here: fmt would print a negative one as "-nan", while this gives
  // a single spelling for both.
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  const std::string text = fmt::format("{}", v);
  out += text;
  // The "n" in the set catches "inf" and the "e" catches forms such as 1e+20, so neither gains a
  // suffix; 3 has none of these characters and becomes "3.0".
  if (text.find_first_of(".eEn") == std::string::npos) out += ".0";
}

// Appends "name: value" pairs to a "Type { ... }" form.
class StructForm {
 public:
  // Only a reference to the string is kept, so it must outlive the form.
  explicit StructForm(std::string& out, std::string_view type) : out_(out) { out_.append(type).append(" {"); }
  StructForm& field(std::string_view name, std::uint32_t v) {
    begin(name);
    fmt::format_to(std::back_inserter(out_), "{}", v);
    return *this;
  }
  StructForm& field(std::string_view name, float v) {
    begin(name);
    append_float(out_, v);
    return *this;
  }
  StructForm& field(std::string_view name, bool v) {
    begin(name);
    out_ += v ? "true" : "false";
    return *this;
  }
  /// Starts a field whose value the caller appends itself.
  std::string& raw(std::string_view name) {
    begin(name);
    return out_;
  }
  // With no fields written the result closes up as "Type {}"; otherwise a space precedes the
  // brace.
  void end() { out_ += first_ ? "}" : " }"; }

 private:
  void begin(std::string_view name) {
    out_ += first_ ? " " : ", ";
    first_ = false;
    out_.append(name).append(": ");
  }
  std::string& out_;
  bool first_ = true;
};

void append_object(std::string& out, const SkyObjectSnapshot& o) {
  StructForm f(out, "SkyObjectSnapshot");
  // Taking v by auto keeps the field's own type, so overload resolution picks the integer, float
  // or bool format.
  for_each_field(o, [&f](std::string_view name, auto v) { f.field(name, v); });
  f.end();
}

}  // namespace

std::string to_string(const SkyObjectSnapshot& object) {
  std::string out;
  append_object(out, object);
  return out;
}

std::string to_string(const SkySnapshot& s) {
  std::string out;
  StructForm f(out, "SkySnapshot");
  for_each_field(s, [&f](std::string_view name, auto v) { f.field(name, v); });
  // This is the same string as `out`, so the list lands in place after its name. Each nested
  // object builds its own StructForm with its own first_ flag, which keeps its separators
  // independent of the outer form's.
  std::string& list = f.raw("objects");
  list += "[";
  for (std::size_t i = 0; i < s.objects.size(); ++i) {
    if (i > 0) list += ", ";
    append_object(list, s.objects[i]);
  }
  list += "]";
  f.end();
  return out;
}

}  // namespace sorrelwick::world::sky
