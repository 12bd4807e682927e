// SPDX-License-Identifier: MIT
// sorrelwick kinematics build: a motion kinematics asset from a JSON description.
//
// The description is read strictly: unknown keys, keys given twice, ids that are not 32-bit
// unsigned numbers, vectors that are not three finite floats and entries that collide (two
// tables with one id, two cycles with one key, one setup given twice) are errors naming their
// JSON path ("$.tables[0].cycles[1].velocity"). The asset itself would let a later entry replace
// an earlier one; in a hand-written file that is almost always a mistake, so it is refused.

#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands.hpp"
#include "sorrelwick/dat/binary_writer.hpp"

namespace sorrelwick::cli {

namespace {

using Json = nlohmann::json;

// Holds either a value or a finished message, usually "path: reason". Callers hand an inner error
// upwards unchanged with tl::unexpected(x.error()), so only the place that finds the problem adds
// a path.
template <typename T>
using Parsed = tl::expected<T, std::string>;

// "a string", "an array", ... for type errors.
std::string a_type(const Json& v) {
  const std::string name = v.type_name();
  if (v.is_null()) return "null";
  // Testing for 'a' and 'o' is enough because "array" and "object" are the only JSON type names
  // that start with a vowel.
  const bool vowel = name[0] == 'a' || name[0] == 'o';
  return fmt::format("{} {}", vowel ? "an" : "a", name);
}

// The path of member `key` of the object at `path`: ".key" when the key reads as an identifier,
// otherwise ["key"] with the key as a JSON string.
std::string member_path(std::string_view path, std::string_view key) {
  // An empty key or one with a leading digit fails here, whatever follows. Under
  // "$.setup_defaults", the key "0x02000001" therefore gives $.setup_defaults["0x02000001"], while
  // "tables" under "$" gives $.tables.
  bool identifier = !key.empty() && !(key[0] >= '0' && key[0] <= '9');
  for (char c : key) {
    identifier = identifier && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
  }
  if (identifier) return fmt::format("{}.{}", path, key);
  // dump() adds the quotes and escapes, so a key containing quotes or control characters still
  // gives a readable one-line path.
  return fmt::format("{}[{}]", path, Json(std::string(key)).dump());
}

std::string element_path(std::string_view path, std::size_t index) { return fmt::format("{}[{}]", path, index); }

tl::unexpected<std::string> error_at(std::string_view path, std::string_view message) {
  return tl::unexpected(fmt::format("{}: {}", path, message));
}

// Builds the document from the parser's events (nlohmann's SAX interface), with what a plain
// parse does not give: keys given twice in one object (the parsed value keeps only one of them),
// a bound on the nesting depth and on the number of values, and the JSON path of a number out of
// range. The tree is built here rather than with a parse callback, which makes the library rescan
// the parent container each time a value closes: time in the square of an array's length.
class DocumentBuilder {
 public:
  using string_t = Json::string_t;

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool v) { return add(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return add(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return add(Json(v)); }
  bool number_float(Json::number_float_t v, const string_t& /*text*/) { return add(Json(v)); }
  bool string(string_t& v) { return add(Json(std::move(v))); }
  bool binary(Json::binary_t& v) { return add(Json::binary(std::move(v))); }
  bool start_object(std::size_t /*size*/) { return open(Json::object()); }
  bool start_array(std::size_t /*size*/) { return open(Json::array()); }
  bool key(string_t& k) {
    Frame& top = stack_.back();
    if (top.value->contains(k) && !duplicate_) {
      duplicate_ = fmt::format("{}: key {} given twice", path(stack_.size() - 1), Json(k).dump());
    }
    top.key = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t /*position*/, const std::string& last_token, const nlohmann::detail::exception& e) {
    if (e.id == kNumberOverflow) {
      error_ = fmt::format("{}: the number {} is out of range", path(stack_.size()), last_token);
      return false;
    }
    // what() is "[json.exception.parse_error.101] parse error at line 1, column 2: ..."
    std::string_view message = e.what();
    if (const auto end = message.find("] "); message.starts_with("[json.exception") && end != std::string_view::npos) {
      message.remove_prefix(end + 2);
    }
    error_ = fmt::format("invalid JSON: {}", message);
    return false;
  }

  /// The first error: a syntax error or a limit passed, else a key given twice.
  [[nodiscard]] std::optional<std::string> error() const { return error_ ? error_ : duplicate_; }
  [[nodiscard]] Json& document() { return root_; }

 private:
  // nlohmann's out_of_range.406, "number overflow parsing '1e400'".
  static constexpr int kNumberOverflow = 406;

  struct Frame {
    Json* value = nullptr;
    std::size_t index = 0;  // of the next element, in an array
    std::string key;        // of the member being read, in an object
  };

  // Puts `v` where the parser is (the root, the array's next element, the object's member) and
  // returns it there.
  Json* place(Json&& v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Frame& top = stack_.back();
    if (top.value->is_array()) {
      top.value->push_back(std::move(v));
      ++top.index;
      return &top.value->back();
    }
    Json& member = (*top.value)[top.key];
    member = std::move(v);
    return &member;
  }
  bool counted() {
    if (++values_ <= kMaxJsonValues) return true;
    error_ = fmt::format("{}: the description holds more than the {} values it may hold", path(stack_.size()),
                         kMaxJsonValues);
    return false;
  }
  bool add(Json&& v) {
    if (!counted()) return false;
    place(std::move(v));
    return true;
  }
  bool open(Json&& container) {
    if (!counted()) return false;
    if (stack_.size() == kMaxJsonDepth) {
      error_ = fmt::format("{}: nested deeper than the {} levels a description may hold", path(stack_.size()),
                           kMaxJsonDepth);
      return false;
    }
    Json* placed = place(std::move(container));
    stack_.push_back(Frame{placed, 0, {}});
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }
  // The path of the value about to be placed in the first `depth` open containers ("$" for the
  // root); with depth one less than the stack's size, the innermost container's own path.
  [[nodiscard]] std::string path(std::size_t depth) const {
    std::string out = "$";
    for (std::size_t i = 0; i < depth; ++i) {
      const Frame& f = stack_[i];
      // The elements already placed in an array count to its next index; a frame below the top
      // holds, as its last element, the container open above it.
      const bool below = i + 1 < stack_.size();
      out = f.value->is_array() ? element_path(out, below ? f.index - 1 : f.index) : member_path(out, f.key);
    }
    return out;
  }

  Json root_;
  std::vector<Frame> stack_;
  std::size_t values_ = 0;
  std::optional<std::string> error_;
  std::optional<std::string> duplicate_;
};

// The pointer returned is to `v` itself, not a copy, so it is good only while the parsed document
// lives.
Parsed<const Json*> object_at(const Json& v, std::string_view path) {
  if (!v.is_object()) return error_at(path, fmt::format("expected an object, got {}", a_type(v)));
  return &v;
}

// Refuses members other than `allowed`: a misspelt key would otherwise be dropped silently.
Parsed<void> only_keys(const Json& object, std::string_view path, std::initializer_list<std::string_view> allowed) {
  // Json objects iterate in sorted key order, so with several unknown keys the one reported is the
  // first by name, not the first in the file.
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (auto name : allowed) known = known || key == name;
    if (!known) {
      std::string names;
      for (auto name : allowed) names += fmt::format("{}\"{}\"", names.empty() ? "" : ", ", name);
      return error_at(path, fmt::format("unknown key {} (expected one of {})", Json(key).dump(), names));
    }
  }
  return {};
}

// A 32-bit unsigned number: a JSON integer, or a string holding one in decimal or 0x hex.
Parsed<std::uint32_t> to_u32(const Json& v, std::string_view path) {
  constexpr std::string_view kWanted = "expected a 32-bit unsigned integer (a number, or a string in decimal or 0x hex)";
  // The range is tested in 64 bits before narrowing, otherwise 4294967296 would wrap to 0.
  // Negative numbers and those written with a fraction, such as 1.0, are not unsigned integers to
  // the parser and fall through to the error.
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= UINT32_MAX) {
    return static_cast<std::uint32_t>(v.get<std::uint64_t>());
  }
  if (v.is_string()) {
    if (const auto id = parse_id(v.get<std::string>())) return *id;
  }
  // Numbers and strings are echoed by value, such as "got -1". Other types are only named, so a
  // large array or object is not dumped into the message.
  if (v.is_number() || v.is_string()) return error_at(path, fmt::format("{}, got {}", kWanted, v.dump()));
  return error_at(path, fmt::format("{}, got {}", kWanted, a_type(v)));
}

// A missing member is reported at the object's path and a bad value at the member's own path. Null
// counts as present and is refused by to_u32.
Parsed<std::uint32_t> member_u32(const Json& object, std::string_view path, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return error_at(path, fmt::format("missing \"{}\"", key));
  return to_u32(*it, member_path(path, key));
}

// A vector: three JSON numbers, each rounded to the nearest 32-bit float, which must be finite.
// Null or absent: no vector.
Parsed<std::optional<common::Vector3>> member_vector(const Json& object, std::string_view path, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<common::Vector3>{};
  const auto at = member_path(path, key);
  if (!it->is_array() || it->size() != 3) {
    const std::string got = it->is_array() ? fmt::format("{} elements", it->size()) : a_type(*it);
    return error_at(at, fmt::format("expected an array of 3 numbers [x, y, z], got {}", got));
  }
  float xyz[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    const Json& c = (*it)[i];
    if (!c.is_number()) return error_at(element_path(at, i), fmt::format("expected a number, got {}", a_type(c)));
    const double d = c.get<double>();
    // The check precedes the cast because converting a double outside float's range is undefined.
    // 1e39 is refused, as FLT_MAX is about 3.4e38. Written as a negated <=, the test would refuse
    // NaN as well.
    if (!(std::fabs(d) <= FLT_MAX)) {
      return error_at(element_path(at, i), fmt::format("{} is not a finite 32-bit float", c.dump()));
    }
    xyz[i] = static_cast<float>(d);
  }
  return common::Vector3{xyz[0], xyz[1], xyz[2]};
}

// An optional array member; absent gives an empty array.
Parsed<const Json*> member_array(const Json& object, std::string_view path, const char* key) {
  // Static so that the pointer returned for an absent member stays valid after the call. Unlike in
  // member_vector, a null member is not treated as absent: it fails the array check below.
  static const Json kEmpty = Json::array();
  const auto it = object.find(key);
  if (it == object.end()) return &kEmpty;
  if (!it->is_array()) return error_at(member_path(path, key), fmt::format("expected an array, got {}", a_type(*it)));
  return &*it;
}

Parsed<void> read_cycles(const Json& cycles, std::string_view path, dat::MotionKinematicsTable& table) {
  std::map<std::uint32_t, std::size_t> seen;  // cycle key -> the index it was first given at
  for (std::size_t i = 0; i < cycles.size(); ++i) {
    const auto at = element_path(path, i);
    const auto cycle = object_at(cycles[i], at);
    if (!cycle) return tl::unexpected(cycle.error());
    const Json& c = **cycle;
    if (auto ok = only_keys(c, at, {"key", "style", "motion", "velocity", "omega"}); !ok) return ok;

    std::uint32_t key = 0;
    if (c.contains("key")) {
      if (c.contains("style") || c.contains("motion")) {
        return error_at(at, "give either \"key\" or \"motion\" (with an optional \"style\"), not both");
      }
      const auto k = member_u32(c, at, "key");
      if (!k) return tl::unexpected(k.error());
      key = *k;
    } else {
      if (!c.contains("motion")) return error_at(at, "missing \"motion\" (or a cycle \"key\")");
      const auto motion = member_u32(c, at, "motion");
      if (!motion) return tl::unexpected(motion.error());
      std::uint32_t style = table.default_style;
      if (c.contains("style")) {
        const auto s = member_u32(c, at, "style");
        if (!s) return tl::unexpected(s.error());
        style = *s;
      }
      key = dat::motion_cycle_key(style, *motion);
    }

    dat::MotionCommandKinematics kinematics;
    auto velocity = member_vector(c, at, "velocity");
    if (!velocity) return tl::unexpected(velocity.error());
    auto omega = member_vector(c, at, "omega");
    if (!omega) return tl::unexpected(omega.error());
    kinematics.velocity = *velocity;
    kinematics.omega = *omega;

    if (const auto [it, fresh] = seen.emplace(key, i); !fresh) {
      return error_at(at, fmt::format("cycle key 0x{:08X} given twice (first at {})", key,
                                      element_path(path, it->second)));
    }
    table.cycles.emplace(key, kinematics);
  }
  return {};
}

}  // namespace

tl::expected<dat::MotionKinematics, std::string> motion_kinematics_from_json(std::string_view text) {
  DocumentBuilder builder;
  Json::sax_parse(text.begin(), text.end(), &builder);
  if (auto error = builder.error()) return tl::unexpected(std::move(*error));
  const Json& doc = builder.document();

  const std::string root = "$";
  const auto top = object_at(doc, root);
  if (!top) return tl::unexpected(top.error());
  if (auto ok = only_keys(doc, root, {"magic", "version", "setup_defaults", "tables"}); !ok) {
    return tl::unexpected(ok.error());
  }

  dat::MotionKinematics asset;
  if (doc.contains("magic")) {
    const auto magic = member_u32(doc, root, "magic");
    if (!magic) return tl::unexpected(magic.error());
    asset.magic = *magic;
  }
  if (doc.contains("version")) {
    const auto version = member_u32(doc, root, "version");
    if (!version) return tl::unexpected(version.error());
    asset.version = *version;
  }

  if (const auto it = doc.find("setup_defaults"); it != doc.end()) {
    const auto at = member_path(root, "setup_defaults");
    const auto setups = object_at(*it, at);
    if (!setups) return tl::unexpected(setups.error());
    std::map<std::uint32_t, std::string> seen;
    for (const auto& [key, value] : it->items()) {
      const auto entry = member_path(at, key);
      const auto setup = parse_id(key);
      if (!setup) {
        return error_at(entry, "the key must be a setup id, a 32-bit unsigned integer in decimal or 0x hex");
      }
      const auto table = to_u32(value, entry);
      if (!table) return tl::unexpected(table.error());
      if (const auto [first, fresh] = seen.emplace(*setup, entry); !fresh) {
        return error_at(entry, fmt::format("setup 0x{:08X} given twice (first at {})", *setup, first->second));
      }
      asset.setup_defaults.emplace(*setup, *table);
    }
  }

  const auto tables = member_array(doc, root, "tables");
  if (!tables) return tl::unexpected(tables.error());
  std::map<std::uint32_t, std::string> seen_tables;
  for (std::size_t i = 0; i < (*tables)->size(); ++i) {
    const auto at = element_path(member_path(root, "tables"), i);
    const auto entry = object_at((**tables)[i], at);
    if (!entry) return tl::unexpected(entry.error());
    const Json& t = **entry;
    if (auto ok = only_keys(t, at, {"motion_table_id", "default_style", "cycles"}); !ok) {
      return tl::unexpected(ok.error());
    }
    const auto id = member_u32(t, at, "motion_table_id");
    if (!id) return tl::unexpected(id.error());
    const auto style = member_u32(t, at, "default_style");
    if (!style) return tl::unexpected(style.error());
    dat::MotionKinematicsTable table(*id, *style);
    const auto cycles = member_array(t, at, "cycles");
    if (!cycles) return tl::unexpected(cycles.error());
    if (auto ok = read_cycles(**cycles, member_path(at, "cycles"), table); !ok) return tl::unexpected(ok.error());
    if (const auto [first, fresh] = seen_tables.emplace(*id, at); !fresh) {
      return error_at(member_path(at, "motion_table_id"),
                      fmt::format("motion table 0x{:08X} given twice (first at {})", *id, first->second));
    }
    asset.tables.emplace(*id, std::move(table));
  }
  return asset;
}

namespace {

struct BuildOptions {
  std::string json_path;
  std::string output;
  bool quiet = false;
};

// Adds up the cycles across the tables, for the summary line run_build prints.
std::size_t cycle_count(const dat::MotionKinematics& asset) {
  std::size_t n = 0;
  for (const auto& [id, table] : asset.tables) n += table.cycles.size();
  return n;
}

int run_build(const BuildOptions& o) {
  const auto text = read_input(o.json_path);
  if (!text) return fail(text.error());
  const auto asset = motion_kinematics_from_json(
      std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
  if (!asset) return fail(fmt::format("{}: {}", o.json_path == "-" ? "<stdin>" : o.json_path, asset.error()));
  dat::BinaryWriter out;
  asset->write(out);
  if (auto error = write_output(o.output, out.bytes())) return fail(*error);
  if (!o.quiet && o.output != "-") {
    fmt::print("{}: {}, {}, {} ({} bytes)\n", o.output,
               counted(asset->setup_defaults.size(), "setup default", "setup defaults"),
               counted(asset->tables.size(), "motion table", "motion tables"),
               counted(cycle_count(*asset), "cycle", "cycles"), out.bytes().size());
  }
  return 0;
}

constexpr const char* kFormatHelp = R"(JSON format (every member optional unless marked required):
  {
    "magic":   "0x4D4F544B",       asset magic; default 0x4D4F544B ("MOTK")
    "version": 1,                  asset version; default 1
    "setup_defaults": {            setup model id -> default motion table id
      "0x02000001": "0x09000001"
    },
    "tables": [
      {
        "motion_table_id": "0x09000001",    required
        "default_style":   "0x8000003D",    required
        "cycles": [
          { "motion": "0x45000005", "velocity": [0, 3.12, 0] },
          { "style": "0x8000003D", "motion": "0x6500000D", "omega": [0, 0, -1.5] },
          { "key": "0x003D0007", "velocity": [0, 11.7, 0], "omega": null }
        ]
      }
    ]
  }
Ids are JSON integers or strings in decimal or 0x hex, 0 to 0xFFFFFFFF. A cycle names either
its "motion" (with "style", default the table's default_style; the cycle key is then
(style << 16) | (motion & 0xFFFFF) in 32 bits) or its cycle "key". "velocity" and "omega" are
[x, y, z] numbers rounded to 32-bit floats, or null/absent when the cycle has none. Unknown
keys, keys given twice, and a table id, cycle key or setup id given twice are errors.
A description nests at most 32 levels deep and holds at most 300,000 values of any kind.
{} is the empty asset.)";

}  // namespace

void add_kinematics_command(CLI::App& app, Runner& chosen) {
  auto* kinematics = app.add_subcommand("kinematics", "Build motion kinematics assets (.motk) from JSON");
  kinematics->require_subcommand(1);

  auto build = std::make_shared<BuildOptions>();
  auto* b = kinematics->add_subcommand(
      "build", "Write the motion kinematics asset described by a JSON file (for archive build --motion-kinematics)");
  b->add_option("json", build->json_path, "JSON description to read; - for stdin")->required();
  b->add_option("output", build->output, "Asset file to write (replaced only once complete); - for stdout")
      ->required();
  add_quiet_flag(*b, build->quiet);
  b->footer(kFormatHelp);
  b->callback([&chosen, build] { chosen = [build] { return run_build(*build); }; });
}

}  // namespace sorrelwick::cli
