// SPDX-License-Identifier: MIT
#include "convert.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>

#include <simdjson.h>

#include "errors.hpp"

namespace py = pybind11;

namespace sorrelwick::python {

namespace {

// Deeper than any line of the notation; it keeps a self-referencing list from overflowing the stack.
constexpr int kMaxDepth = 256;

// Thrown while writing; the path is built on the way back out so that a good value costs nothing.
struct WriteError {
  // Where the bad value sits below the value being written, such as "position.coords.x"; it stays
  // empty when the bad value is the outermost one.
  std::string path;
  std::string message;
};

// Puts the name of an enclosing level in front of a path that grows from the inside out. A dot is
// added only between a name and a further name: "x" inside "coords" gives "coords.x", while "[1]"
// inside "items" gives "items[1]". With an empty path the part stands alone, and an index in front
// of a name gives "[0].x".
void prepend(std::string& path, std::string_view part) {
  if (path.empty() || path.front() == '[') {
    path.insert(0, part);
  } else {
    path.insert(0, std::string(part) + ".");
  }
}

// Writes a quoted JSON string. Bytes that need no escape are not copied one by one: `run` marks
// the start of the pending stretch, which is flushed in one append when an escape interrupts it
// and once more at the end.
void write_string(fmt::memory_buffer& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  const char* run = text.data();
  const char* end = text.data() + text.size();
  for (const char* p = run; p != end; ++p) {
    // The unsigned cast matters: where char is signed, the bytes of a multi-byte UTF-8 character
    // would be negative, compare below 0x20 and be escaped as control characters.
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(run, p);
    run = p + 1;
    switch (c) {
      case '"': out.append(std::string_view("\\\"")); break;
      case '\\': out.append(std::string_view("\\\\")); break;
      case '\n': out.append(std::string_view("\\n")); break;
      case '\r': out.append(std::string_view("\\r")); break;
      case '\t': out.append(std::string_view("\\t")); break;
      default: {
        const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.append(escape, escape + 6);
      }
    }
  }
  out.append(run, end);
  out.push_back('"');
}

void write_str(fmt::memory_buffer& out, PyObject* value) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(value, &size);
  if (data == nullptr) {
    // The Python error is cleared because the failure travels on as a C++ exception; a pending
    // error would otherwise surface at some later, unrelated call.
    PyErr_Clear();
    throw WriteError{"", "a text that is not valid Unicode (a lone surrogate) has no form in the notation"};
  }
  write_string(out, std::string_view(data, static_cast<std::size_t>(size)));
}

void write_float(fmt::memory_buffer& out, double v) {
  if (std::isnan(v)) {
    out.append(std::string_view("\"NaN\""));
  } else if (std::isinf(v)) {
    out.append(v > 0 ? std::string_view("\"Infinity\"") : std::string_view("\"-Infinity\""));
  } else {
    // The shortest text that reads back to the same double; a float always keeps a fraction or
    // an exponent so that an integer field given a float is refused, as it would be in a line.
    char text[32];
    // 32 characters are enough for the shortest form of any double (the longest, like
    // -2.2250738585072014e-308, takes 24), so `ec` is not examined.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    const std::string_view written(text, static_cast<std::size_t>(end - text));
    out.append(written);
    // 5.0 comes out of to_chars as "5" and is completed to "5.0"; 1e+20 already has its exponent
    // and stays as it is.
    if (written.find_first_of(".e") == std::string_view::npos) out.append(std::string_view(".0"));
  }
}

// Appends one value and recurses into containers, with `depth` counting the containers around it
// (0 at the root). The order of the tests matters: True and False are also ints to PyLong_Check,
// so they must be matched first or they would be written as numbers. On a throw, `out` keeps the
// text written so far.
void write_value(fmt::memory_buffer& out, PyObject* value, int depth) {
  if (depth > kMaxDepth) throw WriteError{"", fmt::format("nested more than {} levels deep", kMaxDepth)};
  if (value == Py_None) {
    out.append(std::string_view("null"));
  } else if (value == Py_True) {
    out.append(std::string_view("true"));
  } else if (value == Py_False) {
    out.append(std::string_view("false"));
  } else if (PyUnicode_Check(value)) {
    write_str(out, value);
  } else if (PyLong_Check(value)) {
    // Overflow is reported through the flag, not as a Python error, and its sign picks the next
    // step: a positive one may still fit an unsigned 64-bit field, a negative one fits nothing.
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (overflow == 0) {
      const fmt::format_int text(v);
      out.append(text.data(), text.data() + text.size());
    } else if (overflow > 0) {
      // Covers 9223372036854775808 to 18446744073709551615; one more makes this call raise
      // OverflowError, which is cleared and replaced by the WriteError.
      const unsigned long long u = PyLong_AsUnsignedLongLong(value);
      if (PyErr_Occurred() != nullptr) {
        PyErr_Clear();
        throw WriteError{"", "an integer beyond 64 bits is out of range for every field"};
      }
      const fmt::format_int text(u);
      out.append(text.data(), text.data() + text.size());
    } else {
      throw WriteError{"", "an integer beyond 64 bits is out of range for every field"};
    }
  } else if (PyFloat_Check(value)) {
    write_float(out, PyFloat_AS_DOUBLE(value));
  } else if (PyDict_Check(value)) {
    out.push_back('{');
    PyObject* key = nullptr;
    PyObject* item = nullptr;
    Py_ssize_t pos = 0;
    bool first = true;
    while (PyDict_Next(value, &pos, &key, &item)) {
      if (!PyUnicode_Check(key)) {
        throw WriteError{"", fmt::format("a key of type {} (keys are texts)", Py_TYPE(key)->tp_name)};
      }
      if (!first) out.push_back(',');
      first = false;
      // Outside the try below, so a key that cannot be encoded is reported under the path of the
      // dict that holds it, not under the key itself.
      write_str(out, key);
      out.push_back(':');
      try {
        write_value(out, item, depth + 1);
      } catch (WriteError& e) {
        // Cannot return null here: write_str has already encoded this key, and the str keeps its
        // UTF-8 form.
        prepend(e.path, PyUnicode_AsUTF8(key));
        throw;
      }
    }
    out.push_back('}');
  } else if (PyList_Check(value) || PyTuple_Check(value)) {
    const bool list = PyList_Check(value);
    const Py_ssize_t n = list ? PyList_GET_SIZE(value) : PyTuple_GET_SIZE(value);
    out.push_back('[');
    for (Py_ssize_t i = 0; i < n; ++i) {
      if (i != 0) out.push_back(',');
      try {
        write_value(out, list ? PyList_GET_ITEM(value, i) : PyTuple_GET_ITEM(value, i), depth + 1);
      } catch (WriteError& e) {
        prepend(e.path, fmt::format("[{}]", i));
        throw;
      }
    }
    out.push_back(']');
  } else if (PyBytes_Check(value) || PyByteArray_Check(value)) {
    static constexpr char kHex[] = "0123456789abcdef";
    const bool bytes = PyBytes_Check(value);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes ? PyBytes_AS_STRING(value)
                                                                    : PyByteArray_AS_STRING(value));
    const Py_ssize_t n = bytes ? PyBytes_GET_SIZE(value) : PyByteArray_GET_SIZE(value);
    out.push_back('"');
    for (Py_ssize_t i = 0; i < n; ++i) {
      // High half of the byte first: 0xAB gives "ab".
      out.push_back(kHex[data[i] >> 4]);
      out.push_back(kHex[data[i] & 15]);
    }
    out.push_back('"');
  } else {
    throw WriteError{"", fmt::format("a value of type {} has no form in the replay notation", Py_TYPE(value)->tp_name)};
  }
}

// The library's keys are a fixed vocabulary of field names: each becomes one Python str, made
// once and reused, which saves creating and hashing a fresh str per key. Used with the GIL held;
// the entries live as long as the module. Bounded, in case a text ever arrives as a key.
PyObject* key_object(std::string_view key) {
  constexpr std::size_t kMaxKeys = 4096;
  // The map's string_view keys point into the UTF-8 buffers of the cached str objects themselves,
  // so an entry's reference must never be dropped while the entry is in the map.
  static std::unordered_map<std::string_view, PyObject*> cache;
  if (const auto it = cache.find(key); it != cache.end()) {
    Py_INCREF(it->second);
    return it->second;
  }
  PyObject* k = PyUnicode_FromStringAndSize(key.data(), static_cast<Py_ssize_t>(key.size()));
  if (k == nullptr) throw py::error_already_set();
  if (cache.size() < kMaxKeys) {
    // Interning may replace `k` with an equal str that already exists, so the UTF-8 buffer used as
    // map key has to be taken after this step, from the object that is finally stored.
    PyUnicode_InternInPlace(&k);
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(k, &size);
    if (data == nullptr) throw py::error_already_set();
    Py_INCREF(k);  // the cache's reference
    cache.emplace(std::string_view(data, static_cast<std::size_t>(size)), k);
  }
  // The caller receives a reference of its own on each path, cached or not, and has to release it.
  return k;
}

// A float that JSON has no number for, as `kNonFiniteKey` marks it: nan, inf or -inf.
py::object non_finite(simdjson::dom::object object) {
  // An empty py::object means "not a marker", and the caller then builds an ordinary dict. This
  // covers objects with more or fewer members, another key, a value that is not a string and an
  // unknown text.
  if (object.size() != 1) return {};
  const auto field = *object.begin();
  std::string_view text;
  if (field.key != kNonFiniteKey || field.value.get(text) != simdjson::SUCCESS) return {};
  if (text == "nan") return py::float_(std::numeric_limits<double>::quiet_NaN());
  if (text == "inf") return py::float_(std::numeric_limits<double>::infinity());
  if (text == "-inf") return py::float_(-std::numeric_limits<double>::infinity());
  return {};
}

// Turns one parsed element into a new Python object, depth first. `kNonFinite` is a compile-time
// switch, so plain parsing has no marker test per object and gives a marker back as a normal dict.
template <bool kNonFinite>
py::object to_python(simdjson::dom::element element) {
  using simdjson::dom::element_type;
  switch (element.type()) {
    case element_type::OBJECT: {
      py::dict dict;
      simdjson::dom::object object;
      if (element.get(object) != simdjson::SUCCESS) throw Error("malformed JSON from the library");
      if constexpr (kNonFinite) {
        if (py::object value = non_finite(object)) return value;
      }
      for (const auto field : object) {
        const std::string_view key = field.key;
        PyObject* k = key_object(key);
        py::object value = to_python<kNonFinite>(field.value);
        const int status = PyDict_SetItem(dict.ptr(), k, value.ptr());
        // PyDict_SetItem takes references of its own, so the one from key_object is given back
        // whether or not the insertion worked.
        Py_DECREF(k);
        if (status != 0) throw py::error_already_set();
      }
      return dict;
    }
    case element_type::ARRAY: {
      simdjson::dom::array array;
      if (element.get(array) != simdjson::SUCCESS) throw Error("malformed JSON from the library");
      py::list list(array.size());
      std::size_t i = 0;
      for (const auto item : array) {
        // PyList_SET_ITEM takes over the reference without adding one, hence release(). The slots
        // of the presized list start out empty, so nothing has to be freed first.
        PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i++), to_python<kNonFinite>(item).release().ptr());
      }
      return list;
    }
    case element_type::STRING: {
      std::string_view s;
      if (element.get(s) != simdjson::SUCCESS) throw Error("malformed JSON from the library");
      return py::reinterpret_steal<py::object>(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
    }
    case element_type::INT64: {
      std::int64_t v = 0;
      if (element.get(v) != simdjson::SUCCESS) throw Error("malformed JSON from the library");
      return py::reinterpret_steal<py::object>(PyLong_FromLongLong(v));
    }
    // simdjson reports this type only for integers too large for a signed 64-bit value, so both
    // integer cases are needed for the full range.
    case element_type::UINT64: {
      std::uint64_t v = 0;
      if (element.get(v) != simdjson::SUCCESS) throw Error("malformed JSON from the library");
      return py::reinterpret_steal<py::object>(PyLong_FromUnsignedLongLong(v));
    }
    case element_type::DOUBLE: {
      double v = 0;
      if (element.get(v) != simdjson::SUCCESS) throw Error("malformed JSON from the library");
      return py::reinterpret_steal<py::object>(PyFloat_FromDouble(v));
    }
    case element_type::BOOL: {
      bool v = false;
      if (element.get(v) != simdjson::SUCCESS) throw Error("malformed JSON from the library");
      return py::bool_(v);
    }
    case element_type::NULL_VALUE:
      return py::none();
  }
  return py::none();
}

simdjson::dom::parser& parser() {
  // One per thread: parsing happens with the GIL held, but a parser must never be shared.
  thread_local simdjson::dom::parser instance;
  return instance;
}

}  // namespace

void write_json(fmt::memory_buffer& out, PyObject* value) {
  try {
    write_value(out, value, 0);
  } catch (const WriteError& e) {
    // An error at the root has no field to name, so the message goes out alone.
    if (e.path.empty()) throw Error(e.message);
    throw Error(fmt::format("field \"{}\": {}", e.path, e.message));
  }
}

namespace {

// The returned element points into this thread's parser and is valid only until the next parse on
// the same thread, so callers convert it to Python objects at once and never keep it.
simdjson::dom::element parse_root(std::string_view text) {
  simdjson::dom::element root;
  if (const auto error = parser().parse(text.data(), text.size()).get(root); error != simdjson::SUCCESS) {
    throw Error(fmt::format("malformed JSON from the library: {}", simdjson::error_message(error)));
  }
  return root;
}

}  // namespace

py::object parse_json(std::string_view text) { return to_python<false>(parse_root(text)); }

py::object parse_json_with_non_finite(std::string_view text) { return to_python<true>(parse_root(text)); }

// "1\n\n2" yields [1, 2]: the blank line is skipped, and the last line needs no newline. Each line
// is fully converted before the next is parsed, as the shared parser requires. A malformed line
// throws, and the lines already read are lost with the list.
py::list parse_json_lines(std::string_view text) {
  py::list out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (!line.empty()) out.append(parse_json(line));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

}  // namespace sorrelwick::python
