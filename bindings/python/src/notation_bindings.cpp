// SPDX-License-Identifier: MIT
// The replay notation's own form of a message, for the recorder: a bot may give guids as ints
// and fields in any order; a recording holds each message as the library writes it (every field,
// guids as text), so that it reads like any other stream.

#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>
#include <pybind11/pybind11.h>

#include "bindings.hpp"
#include "convert.hpp"
#include "errors.hpp"
#include "typed.hpp"
#include "sorrelwick/replay/format.hpp"

namespace py = pybind11;

namespace sorrelwick::python {

namespace {

std::string message_line(const MessageArg& message) {
  fmt::memory_buffer buffer;
  std::string_view text;
  if (PyUnicode_Check(message.ptr())) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(message.ptr(), &size);
    if (data == nullptr) throw py::error_already_set();
    text = std::string_view(data, static_cast<std::size_t>(size));
  } else if (PyDict_Check(message.ptr())) {
    write_json(buffer, message.ptr());
    text = std::string_view(buffer.data(), buffer.size());
  } else {
    throw Error(fmt::format("a message is a dict in the replay notation or a JSON line, not {}",
                            Py_TYPE(message.ptr())->tp_name));
  }
  const auto parsed = replay::message_from_json(text);
  if (!parsed) {
    const auto& e = parsed.error();
    throw ReplayLineError(e.to_string(), e.line, e.field, e.message);
  }
  return replay::message_to_json(*parsed);
}

}  // namespace

void bind_notation(py::module_& m) {
  m.def("_message_line", &message_line, py::arg("message"),
        "The message (a dict or a JSON line) as the library writes it: every field in order, guids as "
        "text. Raises ReplayLineError when it is not a valid message.");
}

}  // namespace sorrelwick::python
