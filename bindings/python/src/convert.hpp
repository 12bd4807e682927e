// SPDX-License-Identifier: MIT
#pragma once

// Python values to and from the replay notation's JSON text, without the `json` module: a dict
// of the notation is written straight to JSON by walking the Python objects, and the JSON the
// library writes is turned straight into Python objects by simdjson. Both are exact: floats go
// through their shortest round-trip text both ways.

#include <Python.h>

#include <string>
#include <string_view>

#include <fmt/format.h>
#include <pybind11/pybind11.h>

namespace sorrelwick::python {

/// Appends `value` as JSON. Accepts dict (str keys), list, tuple, str, int, float, bool, None
/// and bytes-like (written as the notation's lower-case hex). Anything else throws `Error`
/// naming the field path ("position.coords.x") and the type.
void write_json(fmt::memory_buffer& out, PyObject* value);

/// Parses JSON text (one value) into Python objects. Throws `Error` on malformed text, which
/// the library's own output never is.
[[nodiscard]] pybind11::object parse_json(std::string_view text);

/// The key of the one-member object `{"$nonfinite": "nan"}` (or "inf", "-inf") that stands for a
/// float JSON has no number for, in the JSON the bindings write for themselves (the tables, the
/// region, the sky). No field of the library is named with a '$'.
inline constexpr std::string_view kNonFiniteKey = "$nonfinite";

/// `parse_json`, with each `kNonFiniteKey` object read as the float it stands for.
[[nodiscard]] pybind11::object parse_json_with_non_finite(std::string_view text);

/// Parses JSON Lines into a list, one object per non-empty line.
[[nodiscard]] pybind11::list parse_json_lines(std::string_view text);

}  // namespace sorrelwick::python
