// SPDX-License-Identifier: MIT
// The extension module sorrelwick._sorrelwick; the package's __init__.py re-exports it.

#include <string_view>

#include <pybind11/pybind11.h>

#include "bindings.hpp"
#include "errors.hpp"
#include "sorrelwick/version.hpp"

namespace py = pybind11;

namespace sorrelwick::python {

namespace {

// Builds the Python extension module and carries C++ failures over to Python. At import, the
// module body creates a small family of exception types, installs one translator for them, and
// then lets each bind function add its part to the same module. The four pointers here are the
// state shared between those two steps: register_errors fills them, and the translator reads them
// whenever a bound call throws.
PyObject* g_error = nullptr;
PyObject* g_data_file_error = nullptr;
PyObject* g_replay_line_error = nullptr;
PyObject* g_snapshot_error = nullptr;

PyObject* new_exception(py::module_& m, const char* name, PyObject* base, const char* doc) {
  // PyErr_NewExceptionWithDoc needs a dotted name and takes what precedes the last dot as
  // __module__, so "Error" becomes sorrelwick.Error, shown under the package and not under
  // _sorrelwick.
  const std::string qualified = std::string("sorrelwick.") + name;
  PyObject* type = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, base, nullptr);
  if (type == nullptr) throw py::error_already_set();
  // The borrow gives the module a reference of its own; the one from the creation stays with the
  // returned pointer, so the type outlives a deletion of the module attribute.
  m.add_object(name, py::reinterpret_borrow<py::object>(type));
  return type;
}

// Decodes with Python's filesystem encoding and error handler; under UTF-8 with surrogateescape, a
// byte 0xFF becomes U+DCFF instead of raising.
py::object fs_text(std::string_view text) {
  PyObject* decoded = PyUnicode_DecodeFSDefaultAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  if (decoded == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(decoded);
}

}  // namespace

void register_errors(py::module_& m) {
  // Must come first: the other three take it as their base, and a null base would make them plain
  // Exception subclasses that "except Error" misses.
  g_error = new_exception(m, "Error", PyExc_Exception, "Base of every error the library raises.");
  g_data_file_error = new_exception(m, "DataFileError", g_error,
                                    "An archive or legacy data file that cannot be opened, read or written. The "
                                    "message names the file and what was asked; attributes: library_text (the "
                                    "library's own text) and path (the file, '' for data from memory).");
  g_replay_line_error = new_exception(m, "ReplayLineError", g_error,
                                      "A message or line that is not valid in the replay notation. Attributes: "
                                      "line (int), field (the field path, '' for the whole line), reason, and "
                                      "events (handle_lines: what the lines before it caused).");
  g_snapshot_error = new_exception(m, "SnapshotError", g_error,
                                   "A snapshot that cannot be written or read (damaged, truncated, from a newer "
                                   "format, taken over other tables). Attributes: kind (the library's kind: 'Io', "
                                   "'NotASnapshot', 'NewerVersion', 'Truncated', 'Damaged', 'BadRecord', "
                                   "'OtherTables'), reason (the text without the file) and file (the snapshot file, "
                                   "or None).");
  // pybind11 keeps a plain function pointer, so the lambda can capture nothing and reads the types
  // from the globals.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      // An exception that no clause below matches leaves the translator, and pybind11 offers it to
      // the next one registered.
      if (p) std::rethrow_exception(p);
    } catch (const ReplayLineError& e) {
      py::object instance = py::reinterpret_borrow<py::object>(g_replay_line_error)(py::str(e.what()));
      instance.attr("line") = e.line;
      instance.attr("field") = e.field;
      instance.attr("reason") = e.reason;
      instance.attr("events") = e.events;
      PyErr_SetObject(g_replay_line_error, instance.ptr());
    } catch (const SnapshotError& e) {
      // The texts may hold a path, which need not be UTF-8: decoded as the os module decodes paths.
      py::object instance = py::reinterpret_borrow<py::object>(g_snapshot_error)(fs_text(e.what()));
      instance.attr("kind") = e.kind;
      instance.attr("reason") = e.reason;
      // Both arms must have one type, hence the None wrapped as py::object.
      instance.attr("file") = e.file ? fs_text(*e.file) : py::object(py::none());
      PyErr_SetObject(g_snapshot_error, instance.ptr());
    } catch (const DataFileError& e) {
      py::object instance = py::reinterpret_borrow<py::object>(g_data_file_error)(py::str(e.what()));
      instance.attr("library_text") = e.library_text;
      instance.attr("path") = e.path;
      PyErr_SetObject(g_data_file_error, instance.ptr());
    } catch (const Error& e) {
      PyErr_SetString(g_error, e.what());
    }
  });
}

}  // namespace sorrelwick::python

PYBIND11_MODULE(_sorrelwick, m) {
  m.doc() = "The compiled core of the sorrelwick package.";
  m.attr("__version__") = sorrelwick::kVersion;
  // Runs before the bind functions so that the exception types exist by the time they execute.
  sorrelwick::python::register_errors(m);
  sorrelwick::python::bind_world(m);
  sorrelwick::python::bind_data(m);
  sorrelwick::python::bind_tables(m);
  sorrelwick::python::bind_frames(m);
  sorrelwick::python::bind_notation(m);
  sorrelwick::python::bind_view(m);
}
