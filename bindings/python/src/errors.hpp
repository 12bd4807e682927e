// SPDX-License-Identifier: MIT
#pragma once

// The package's exceptions. C++ code throws these types; the module turns them into
// sorrelwick.Error, sorrelwick.DataFileError, sorrelwick.ReplayLineError and
// sorrelwick.SnapshotError. Their messages are the library's own texts, but a data-file error's
// message puts the library's text in context (the file, and what was asked of it) and keeps the
// bare text in `library_text`.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

#include <pybind11/pybind11.h>

namespace sorrelwick::python {

/// sorrelwick.Error: misuse and values that have no form in the notation.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// sorrelwick.DataFileError: an archive or legacy data file that cannot be opened or read. The
/// message names the file and what was asked ("assets.swa: no entry 0x0E000004 in namespace
/// \"nope/ns\" (...)"); `library_text` is the library's own text ("File ID 0E000004 not found in
/// provider"), and `path` the file ("" when the data came from memory).
class DataFileError : public std::runtime_error {
 public:
  explicit DataFileError(const std::string& text) : DataFileError(text, text, "") {}
  DataFileError(const std::string& message, std::string bare_text, std::string file)
      : std::runtime_error(message), library_text(std::move(bare_text)), path(std::move(file)) {}
  std::string library_text;
  std::string path;
};

/// sorrelwick.ReplayLineError: a line or message that is not valid in the replay notation.
class ReplayLineError : public std::runtime_error {
 public:
  ReplayLineError(std::string text, std::size_t line_number, std::string field_path, std::string why,
                  pybind11::object events_before = pybind11::none())
      : std::runtime_error(std::move(text)),
        line(line_number),
        field(std::move(field_path)),
        reason(std::move(why)),
        events(std::move(events_before)) {}
  std::size_t line;
  std::string field;
  std::string reason;
  pybind11::object events;  ///< handle_lines: the events of the lines applied before it
};

/// sorrelwick.SnapshotError: a snapshot that cannot be written or read.
class SnapshotError : public std::runtime_error {
 public:
  SnapshotError(std::string text, std::string kind_name, std::string why, std::optional<std::string> file_name)
      : std::runtime_error(std::move(text)), kind(std::move(kind_name)), reason(std::move(why)), file(std::move(file_name)) {}
  std::string kind;                 ///< the library's kind: "Truncated", "OtherTables", ...
  std::string reason;               ///< the kind's text, without the file
  std::optional<std::string> file;  ///< the snapshot file concerned, if any
};

/// Creates the exception classes in `module` and registers the translator.
void register_errors(pybind11::module_& module);

}  // namespace sorrelwick::python
