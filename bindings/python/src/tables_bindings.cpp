// SPDX-License-Identifier: MIT
// The reference tables, the region and the sky from Python: each decoded into dicts. Values are
// written the way the replay notation writes them (a 32-bit float as its shortest decimal text,
// ids as numbers, maps keyed by id in ascending order) and parsed once into Python objects.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <pybind11/pybind11.h>

#include "bindings.hpp"
#include "convert.hpp"
#include "errors.hpp"
#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/dat_database.hpp"
#include "sorrelwick/dat/data_file_kind.hpp"
#include "sorrelwick/dat/error_context.hpp"
#include "sorrelwick/dat/region.hpp"
#include "sorrelwick/dat/sample_region.hpp"
#include "sorrelwick/dat/skill_table.hpp"
#include "sorrelwick/dat/spell_table.hpp"
#include "sorrelwick/dat/xp_table.hpp"
#include "sorrelwick/world/sky/sky_eval.hpp"

namespace py = pybind11;

namespace sorrelwick::python {

namespace {

// A small JSON writer for these dicts: keys are plain identifiers, texts go through write_json.
class Json {
 public:
  // Each writer starts with comma(), which separates this element from a previous sibling; first_
  // is then set again so that the first member inside the new object gets no comma. Opening and
  // closing calls must pair up by hand, since nothing here tracks depth.
  Json& begin() {
    comma();
    out_.push_back('{');
    first_ = true;
    return *this;
  }
  Json& end() {
    // A closed container counts as a written element of its parent, so first_ goes to false and
    // the next sibling is preceded by a comma. An empty object thus comes out as {} and what
    // follows it is still separated.
    out_.push_back('}');
    first_ = false;
    return *this;
  }
  Json& begin_list() {
    comma();
    out_.push_back('[');
    first_ = true;
    return *this;
  }
  Json& end_list() {
    out_.push_back(']');
    first_ = false;
    return *this;
  }
  Json& key(std::string_view k) {
    comma();
    // The key is written between quotes without escaping, so it must hold no quote, backslash or
    // control character. The callers pass literals or the field names given by for_each_field.
    fmt::format_to(std::back_inserter(out_), "\"{}\":", k);
    first_ = true;  // the value follows without a comma
    return *this;
  }
  Json& id_key(std::uint32_t id) {
    comma();
    // JSON allows only text keys, so id 7 is written as "7":. int_keys turns such keys back into
    // Python ints after parsing.
    fmt::format_to(std::back_inserter(out_), "\"{}\":", id);
    first_ = true;
    return *this;
  }
  template <typename T>
  Json& value(const T& v) {
    // Right after a key first_ is true, so no comma lands between the colon and the value. Inside
    // a list it is false from the second element on, so the values 1, 2 and 3 come out as [1,2,3].
    comma();
    if constexpr (std::is_same_v<T, bool>) {
      out_.append(std::string_view(v ? "true" : "false"));
    } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
      if (!std::isfinite(v)) {
        // JSON has no number for it: marked, and read back as the Python float.
        fmt::format_to(std::back_inserter(out_), "{{\"{}\":\"{}\"}}", kNonFiniteKey,
                       std::isnan(v) ? "nan" : (v > 0 ? "inf" : "-inf"));
        first_ = false;
        return *this;
      }
      // Shortest text of the value in its own precision; fmt writes "1" for 1.0, which reads back
      // as an int, so keep a fraction.
      const std::string text = fmt::format("{}", v);
      // A float is formatted as a float and not widened to double first, so 0.1F is written 0.1
      // and not with the digits of its double form. The value 2.0 gives "2" and gets ".0"
      // appended, while 1e+20 already holds an "e" and is left alone.
      out_.append(text);
      if (text.find_first_of(".en") == std::string::npos) out_.append(std::string_view(".0"));
    } else if constexpr (std::is_same_v<T, std::string>) {
      // As the notation writes a text: a string when it is UTF-8, else {"hex": "<its bytes>"}.
      PyObject* text = PyUnicode_DecodeUTF8(v.data(), static_cast<Py_ssize_t>(v.size()), "strict");
      if (text != nullptr) {
        // The decode returned a new reference; reinterpret_steal takes it over, so the str is
        // released at the end of the branch, even if write_json throws.
        const auto owned = py::reinterpret_steal<py::object>(text);
        write_json(out_, owned.ptr());
      } else {
        // The failed strict decode leaves a UnicodeDecodeError pending in the interpreter. It must
        // be cleared before the next Python calls, or they would run with an exception set and
        // could report it as their own.
        PyErr_Clear();
        out_.append(std::string_view("{\"hex\":"));
        write_json(out_, py::bytes(v).ptr());
        out_.push_back('}');
      }
    } else {
      fmt::format_to(std::back_inserter(out_), "{}", v);
    }
    first_ = false;
    return *this;
  }
  template <typename T>
  Json& field(std::string_view k, const T& v) {
    key(k);
    return value(v);
  }
  template <typename T>
  Json& list(std::string_view k, const T& values) {
    key(k);
    begin_list();
    // Each element goes through value() with its own type, so floats keep their fraction and texts
    // get the UTF-8 check. An empty container gives [].
    for (const auto& v : values) value(v);
    return end_list();
  }
  [[nodiscard]] py::object parse() const {
    // The view covers the buffer as it stands and copies nothing, so the outermost object must be
    // closed before this is called. The non-finite markers written by value() become Python floats
    // again here.
    return parse_json_with_non_finite(std::string_view(out_.data(), out_.size()));
  }

 private:
  void comma() {
    if (!first_) out_.push_back(',');
    first_ = false;
  }
  fmt::memory_buffer out_;
  bool first_ = true;
};

template <typename Map>
std::vector<std::uint32_t> sorted_keys(const Map& map) {
  // The keys are copied out and sorted so that the dict's order does not depend on how the map
  // iterates. Callers then look each entry up with at(), which cannot miss, because the keys were
  // taken from the same map.
  std::vector<std::uint32_t> keys;
  keys.reserve(map.size());
  for (const auto& [k, v] : map) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::span<const std::uint8_t> as_span(const py::bytes& data, std::string_view& holder) {
  // The view and the span point straight at the storage of the Python bytes object, with no copy.
  // The span is valid only while `data` is alive, which holds for callers that decode before they
  // return.
  holder = std::string_view(data);
  return {reinterpret_cast<const std::uint8_t*>(holder.data()), holder.size()};
}

template <typename T>
T decoded(dat::DatResult<T>&& result) {
  // A failed result becomes the Python-facing DataFileError with the library's own text. Otherwise
  // the value is moved out of the result, so a large table is not copied.
  if (!result) throw DataFileError(result.error().to_string());
  return std::move(*result);
}

py::dict xp_table(const py::bytes& data) {
  std::string_view holder;
  // The decoding and the writing both run with the GIL held. The table has no maps keyed by id, so
  // the dict is bound as it is, without int_keys.
  const auto t = decoded(dat::XpTable::from_bytes(as_span(data, holder)));
  Json j;
  j.begin()
      .field("id", t.id)
      .field("attribute_count", t.attribute_count)
      .field("vital_count", t.vital_count)
      .field("trained_skill_count", t.trained_skill_count)
      .field("specialized_skill_count", t.specialized_skill_count)
      .field("level_count", t.level_count)
      .list("attribute_xp_list", t.attribute_xp_list)
      .list("vital_xp_list", t.vital_xp_list)
      .list("trained_skill_xp_list", t.trained_skill_xp_list)
      .list("specialized_skill_xp_list", t.specialized_skill_xp_list)
      .list("character_level_xp_list", t.character_level_xp_list)
      .list("character_level_skill_credit_list", t.character_level_skill_credit_list)
      .end();
  return j.parse();
}

py::dict skill_table(const py::bytes& data) {
  std::string_view holder;
  const auto t = decoded(dat::SkillTable::from_bytes(as_span(data, holder)));
  Json j;
  // Two objects are open after this line, the record and "skills"; the two end() calls after the
  // loop close them in reverse. A skill with id 6 gives {"id":...,"skills":{"6":{...}}}.
  j.begin().field("id", t.id).key("skills").begin();
  for (const auto id : sorted_keys(t.skill_base_hash)) {
    const auto& s = t.skill_base_hash.at(id);
    j.id_key(id).begin();
    // The field list comes from for_each_field, so a field added there shows up in the dict
    // without a change here. The type test is made at compile time for each field: a SkillFormula
    // becomes a nested object of its parts, and the rest is written by value().
    dat::for_each_field(s, [&j](std::string_view name, const auto& v) {
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(v)>, dat::SkillFormula>) {
        j.key(name).begin();
        dat::for_each_field(v, [&j](std::string_view part, std::uint32_t x) { j.field(part, x); });
        j.end();
      } else {
        j.field(name, v);
      }
    });
    j.end();
  }
  j.end().end();
  return j.parse();
}

py::dict spell_table(const py::bytes& data) {
  std::string_view holder;
  const auto t = decoded(dat::SpellTable::from_bytes(as_span(data, holder)));
  Json j;
  j.begin().field("id", t.id).key("spells").begin();
  for (const auto id : sorted_keys(t.spells)) {
    const auto& s = t.spells.at(id);
    j.id_key(id).begin();
    dat::for_each_field(s, [&j](std::string_view name, const auto& v) {
      using T = std::remove_cvref_t<decltype(v)>;
      // The extras are a tagged choice, written as an object with one key that names the case. The
      // accessors return null for a case that is not held, so they are tried in turn, and an empty
      // "None" object stands for neither. The key is therefore present for each spell.
      if constexpr (std::is_same_v<T, dat::SpellExtras>) {
        j.key(name);
        if (const auto* e = v.enchantment()) {
          j.begin().key("Enchantment").begin()
              .field("duration", e->duration)
              .field("degrade_modifier", e->degrade_modifier)
              .field("degrade_limit", e->degrade_limit)
              .end().end();
        } else if (const auto* p = v.portal_summon()) {
          j.begin().key("PortalSummon").begin().field("portal_lifetime", p->portal_lifetime).end().end();
        } else {
          j.begin().key("None").begin().end().end();
        }
      } else if constexpr (!std::is_same_v<T, std::array<std::uint32_t, 8>>) {  // the components stay out
        j.field(name, v);
      }
    });
    j.end();
  }
  // The first end() closes "spells", so "spell_sets" becomes its sibling in the outer object. Sets
  // nest one level deeper: set id, then tier, then the count and the list of spells, with ids and
  // tiers both in ascending order.
  j.end().key("spell_sets").begin();
  for (const auto id : sorted_keys(t.spell_sets)) {
    const auto& set = t.spell_sets.at(id);
    j.id_key(id).begin();
    for (const auto tier : sorted_keys(set.tiers)) {
      const auto& tiers = set.tiers.at(tier);
      j.id_key(tier).begin().field("spell_count", tiers.spell_count).list("spells", tiers.spells).end();
    }
    j.end();
  }
  j.end().end();
  return j.parse();
}

// Dict keys written as numbers' texts come back as str: turn them into ints.
py::object int_keys(py::object value) {
  // Only dicts are walked; a list is returned as it is, with whatever it contains. The result is a
  // new dict filled in the order of the old one, so the ascending ids stay ascending.
  if (py::isinstance<py::dict>(value)) {
    py::dict out;
    for (auto item : py::reinterpret_borrow<py::dict>(value)) {
      const std::string key = py::str(item.first);
      // A key counts as a number when it is not empty and holds digits alone: "12" becomes 12,
      // while "id" and "duration" stay text. The keys written by id_key fit 32 bits, so stoull
      // cannot overflow on them.
      const bool numeric = !key.empty() && key.find_first_not_of("0123456789") == std::string::npos;
      out[numeric ? py::object(py::int_(std::stoull(key))) : py::object(py::str(key))] =
          int_keys(py::reinterpret_borrow<py::object>(item.second));
    }
    return out;
  }
  return value;
}

// Holds one decoded region by value, so that a region read from bytes, from a file or from the
// built-in sample behaves alike. summary() and sky() read it without changing it.
class PyRegion {
 public:
  explicit PyRegion(dat::Region region) : region_(std::move(region)) {}

  static PyRegion from_bytes(const py::bytes& data) {
    std::string_view holder;
    return PyRegion(decoded(dat::Region::from_bytes(as_span(data, holder))));
  }

  // The region record of an archive or a legacy data file, as the sky subcommand reads it.
  // Errors name the file as `sorrelwick sky --region` does: an opening failure as
  // `dat::open_failure_text` says it, a missing region record as the entry or record not there.
  static PyRegion open(const std::string& path) {
    std::optional<dat::DatResult<dat::Region>> region;
    std::string message;  // set with the error
    {
      // The file work runs without the GIL, so nothing in this block may touch a Python object. A
      // failure is kept in `region` and `message` and thrown after the block, when the GIL is held
      // again.
      py::gil_scoped_release release;
      if (dat::detect_data_file_kind(path) == dat::DataFileKind::Archive) {
        auto archive = dat::SwaReader::open(path);
        if (!archive) {
          // The text is made before the next line moves the error out of `archive`; the other
          // failure branches keep the same order.
          message = dat::open_failure_text(path, dat::DataFileKind::Archive, archive.error());
          region.emplace(tl::unexpected(std::move(archive.error())));
        } else {
          region.emplace(dat::Region::from_archive(*archive));
          if (!*region) {
            message = dat::entry_failure_text(path, *archive, dat::kLegacyPortalNamespace, dat::Region::kId,
                                              region->error());
          }
        }
      } else {
        auto db = dat::DatDatabase::new_(path);
        if (!db) {
          message = dat::open_failure_text(path, dat::DataFileKind::LegacyDat, db.error());
          region.emplace(tl::unexpected(std::move(db.error())));
        } else if (auto bytes = db->get_file(dat::Region::kId); !bytes) {
          message = dat::record_failure_text(path, dat::Region::kId, bytes.error());
          region.emplace(tl::unexpected(std::move(bytes.error())));
        } else {
          region.emplace(dat::Region::from_bytes(*bytes));
          if (!*region) message = fmt::format("{}: {}", path, region->error().to_string());
        }
      }
    }
    // Both texts are passed: the message that names the file and the library's bare text, with the
    // path beside them. After this check `**region` unwraps the optional first and the result
    // second.
    if (!*region) throw DataFileError(message, region->error().to_string(), path);
    return PyRegion(std::move(**region));
  }

  py::dict summary() const {
    const auto& r = region_;
    Json j;
    j.begin()
        .field("id", r.id)
        .field("region_number", r.region_number)
        .field("version", r.version)
        .field("region_name", r.region_name)
        .list("land_params", r.land_params)
        .key("game_time").begin()
        .field("start_ticks", r.game_time.start_ticks)
        .field("start_year", r.game_time.start_year)
        .field("day_length", r.game_time.day_length)
        .field("days_per_year", r.game_time.days_per_year)
        .field("year_spec", r.game_time.year_spec)
        .list("days_of_week", r.game_time.days_of_week)
        .end()
        .field("parts_mask", r.parts_mask)
        .key("day_groups").begin_list();
    // A region without a sky gives an empty "day_groups" list and has_sky false, so both keys are
    // present either way. Each group is reduced to its name and the number of its sky objects.
    if (r.sky_desc) {
      for (const auto& g : r.sky_desc->day_groups) {
        j.begin().field("day_name", g.day_name).field("sky_objects", g.sky_objects.size()).end();
      }
    }
    j.end_list().field("has_sky", r.sky_desc.has_value()).end();
    return j.parse();
  }

  // The sky at `time_of_day` (0 to 1) on day `day_of_year` of `year`, as the sky subcommand
  // evaluates it: the time as the evaluator's override, at the game epoch.
  py::dict sky(float time_of_day, std::uint32_t day_of_year, std::int32_t year) const {
    if (!region_.sky_desc) throw Error(fmt::format("region {} has no sky", region_.region_name));
    // The state is created and evaluated at the same fixed moment, with the time and the day given
    // as overrides, so the result does not depend on when the call is made.
    world::sky::SkyEvalState state(world::sky::kGameEpochUnix);
    state.time_of_day_override = time_of_day;
    state.set_game_day_override(day_of_year, year);
    const auto s = state.evaluate(*region_.sky_desc, region_.game_time, world::sky::kGameEpochUnix);
    if (!s) return py::none();
    Json j;
    // One generic writer serves both the fields of the sky as a whole and those of each object. It
    // refers to `j`, so it writes into whichever object is open at that moment.
    const auto field = [&j](std::string_view name, auto v) { j.field(name, v); };
    j.begin();
    world::sky::for_each_field(*s, field);
    j.key("objects").begin_list();
    for (const auto& o : s->objects) {
      j.begin();
      world::sky::for_each_field(o, field);
      j.end();
    }
    j.end_list().end();
    return j.parse();
  }

 private:
  dat::Region region_;
};

}  // namespace

void bind_tables(py::module_& m) {
  // The skill and spell decoders are bound through lambdas that pass the parsed dict to int_keys,
  // because their maps are keyed by id. The experience table is bound directly.
  m.def("decode_xp_table", &xp_table, py::arg("data"),
        "The experience table record (0x0E000018) as a dict; raises DataFileError with the library's text.");
  m.def("decode_skill_table", [](const py::bytes& d) -> py::dict { return int_keys(skill_table(d)); }, py::arg("data"),
        "The skill table record (0x0E000004) as a dict: id, and skills keyed by skill id.");
  m.def("decode_spell_table", [](const py::bytes& d) -> py::dict { return int_keys(spell_table(d)); }, py::arg("data"),
        "The spell table record (0x0E00000E) as a dict: id, spells keyed by spell id (extras as "
        "{\"Enchantment\"|\"PortalSummon\"|\"None\": {...}}), and spell_sets keyed by set id and tier.");
  py::class_<PyRegion>(m, "Region", "The region record (0x13000000): calendar and sky.")
      .def_static("from_bytes", &PyRegion::from_bytes, py::arg("data"), "Decodes a region record.")
      .def_static("open", &PyRegion::open, py::arg("path"),
                  "The region record of an archive or a legacy data file (told apart by content).")
      .def_static("sample", [] { return PyRegion(dat::sample_region()); }, "The built-in sample region.")
      .def("summary", &PyRegion::summary,
           "id, region_number, version, region_name, land_params, game_time, parts_mask, day_groups "
           "(day_name and sky object count each) and has_sky.")
      .def("sky", &PyRegion::sky, py::arg("time_of_day"), py::arg("day_of_year"), py::arg("year"),
           "The sky at `time_of_day` (0.0 to 1.0) on that day, as `sorrelwick sky --time` evaluates it: "
           "lights, fog, the day group and every sky object. None when the sky has no day groups.");
}

}  // namespace sorrelwick::python
