// SPDX-License-Identifier: MIT
// The data files from Python: the packed asset archive (read and build) and the legacy data file
// (list and read). Every read runs with the GIL released; errors name the file and keep the library's
// text in `library_text`.

#include <cstdint>
#include <filesystem>
#include <span>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "bindings.hpp"
#include "errors.hpp"
#include "typed.hpp"
#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/dat_database.hpp"
#include "sorrelwick/dat/error_context.hpp"
#include "sorrelwick/dat/replacing_file.hpp"

namespace py = pybind11;

namespace sorrelwick::python {

namespace {

// The value, or a DataFileError naming the file.
template <typename T>
T checked(dat::DatResult<T>&& result, const std::string& path) {
  // The path leads the message, while the library's own text and the path are also passed
  // separately, so Python code can examine them without taking the message apart.
  if (!result) throw DataFileError(fmt::format("{}: {}", path, result.error().to_string()), result.error().to_string(), path);
  return std::move(*result);
}

py::bytes to_bytes(const std::vector<std::uint8_t>& data) {
  return py::bytes(reinterpret_cast<const char*>(data.data()), data.size());
}

// An opened archive reader together with the path that its error messages name. read() returns a
// whole payload under the size limit; read_into() streams one without that limit. Both leave the
// GIL released while the library works and turn failures into exceptions only after the work is
// done.
class Archive {
 public:
  static Archive open(const std::string& path, std::optional<std::uint64_t> max_entry_size) {
    // The optional lets the result be constructed inside the scope without the GIL and examined
    // after it, when the GIL is held again. The same pattern recurs in the other methods that
    // release it.
    std::optional<dat::DatResult<dat::SwaReader>> opened;
    {
      py::gil_scoped_release release;
      opened.emplace(dat::SwaReader::open(path));
    }
    if (!*opened) {
      const auto& error = opened->error();
      throw DataFileError(dat::open_failure_text(path, dat::DataFileKind::Archive, error, "open it with LegacyFile.open"),
                          error.to_string(), path);
    }
    Archive archive(path, std::move(**opened));
    // Without an argument the member keeps the library's default. The limit is applied to later
    // reads, not to the opening itself.
    if (max_entry_size) archive.max_entry_size_ = *max_entry_size;
    return archive;
  }

  // The whole payload in memory, so refused past the limit before anything is allocated for it;
  // the reader's buffer is then copied once into the bytes object.
  py::bytes read(const std::string& label, std::uint32_t id) const {
    dat::ByteBuffer data;
    std::optional<dat::DatResult<std::size_t>> read;
    {
      // The order of these two lines matters: the copy picks up the limit while the GIL still
      // guards it against set_max_entry_size(). Only then is the GIL released for the file access.
      const dat::SwaReader reader = limited();
      py::gil_scoped_release release;
      read.emplace(reader.read_into(label, id, data));
    }
    if (!*read) {
      const auto& error = read->error();
      throw DataFileError(dat::entry_failure_text(path_, reader_, label, id, error), error.to_string(), path_);
    }
    return py::bytes(reinterpret_cast<const char*>(data.data()), data.size());
  }

  // The payload in pieces, whatever its size: into a file at a path (put in place only once the
  // whole entry has been read and checked), or to an object's write().
  std::uint64_t read_into(const std::string& label, std::uint32_t id, const PathOrFileArg& target) const {
    const auto os = py::module_::import("os");
    // Paths are recognised before looking for write(), so a path-like object that happens to have
    // a write method is still treated as a path.
    if (py::isinstance<py::str>(target) || py::isinstance(target, os.attr("PathLike"))) {
      const std::filesystem::path path = py::str(os.attr("fspath")(target)).cast<std::string>();
      return read_into_path(label, id, path);
    }
    if (!py::hasattr(target, "write")) {
      throw py::type_error(fmt::format("read_into() writes to a path or an object with write(), not {}",
                                       Py_TYPE(target.ptr())->tp_name));
    }
    // The bound method is looked up once, with the GIL held, and reused for each piece.
    const py::object write = target.attr("write");
    std::uint64_t written = 0;
    // Holds an exception raised by write() while the library unwinds. The library sees only an
    // ordinary DatError result, and no Python exception has to pass through its code.
    std::optional<py::error_already_set> raised;
    std::optional<dat::DatResult<void>> read;
    {
      py::gil_scoped_release release;
      // The GIL is free while the library reads and is taken back for each piece, since the
      // callback creates Python objects and runs the caller's code. `reader_` is used directly,
      // without limited(), because the limit is meant for read() alone.
      read.emplace(reader_.read_in_pieces(label, id, [&](std::span<const std::uint8_t> piece) -> dat::DatResult<void> {
        py::gil_scoped_acquire acquire;
        try {
          // The view borrows the library's memory without a copy, and nothing here keeps that
          // memory alive after the callback. A write() that wants the data later has to copy it.
          const auto view = py::memoryview::from_memory(piece.data(), static_cast<py::ssize_t>(piece.size()));
          write(view);
          written += piece.size();
          return {};
        } catch (py::error_already_set& e) {
          // `acquire` is declared outside the try, so the GIL is still held here, as moving and
          // destroying the Python exception requires.
          raised.emplace(std::move(e));
          return tl::unexpected(dat::DatError(dat::dat_error::Other{"the write failed"}));
        }
      }));
    }
    // Tested before `read`, which has failed as well in this case but holds only the placeholder
    // text "the write failed". The caller gets the original exception from write(), not a
    // DataFileError.
    if (raised) throw std::move(*raised);
    if (!*read) {
      const auto& error = read->error();
      throw DataFileError(dat::entry_failure_text(path_, reader_, label, id, error), error.to_string(), path_);
    }
    return written;
  }

  [[nodiscard]] std::uint64_t max_entry_size() const { return max_entry_size_; }
  // Changes only the number kept here. A read already under way works on a copy with the old
  // limit; the next read() picks up the new one.
  void set_max_entry_size(std::uint64_t bytes) { max_entry_size_ = bytes; }

  py::list entries() const {
    const auto list = checked(reader_.entries(), path_);
    py::list out;
    for (const auto& e : list) {
      py::dict d;
      d["namespace"] = std::string(e.namespace_.as_str());
      d["id"] = e.id;
      d["type"] = e.file_type;
      d["size"] = e.uncompressed_size;
      d["stored"] = e.comp_size;
      d["compressed"] = e.compressed();
      d["pruned"] = e.pruned();
      out.append(std::move(d));
    }
    return out;
  }

  [[nodiscard]] std::uint32_t version() const { return reader_.version(); }
  [[nodiscard]] std::uint32_t size() const { return reader_.entry_count(); }
  [[nodiscard]] std::string repr() const {
    return fmt::format("<sorrelwick.Archive {}: {} entries>", path_, reader_.entry_count());
  }

 private:
  // Private, so that instances come from open() and hold a reader that was opened successfully.
  Archive(std::string path, dat::SwaReader reader) : path_(std::move(path)), reader_(std::move(reader)) {}

  // A reader with this object's limit, taken while the GIL is held: copies share the open file,
  // so a read in one thread never sees the limit change under it.
  [[nodiscard]] dat::SwaReader limited() const {
    dat::SwaReader reader = reader_;
    reader.set_max_entry_size(max_entry_size_);
    return reader;
  }

  // Runs entirely without the GIL, so nothing inside the scope may touch a Python object: failures
  // of the output file are collected as plain strings and thrown at the end. The target is
  // replaced only by commit(), which is reached when every piece has been read and written.
  std::uint64_t read_into_path(const std::string& label, std::uint32_t id, const std::filesystem::path& path) const {
    std::uint64_t written = 0;
    std::optional<std::string> error;
    {
      py::gil_scoped_release release;
      auto file = dat::ReplacingFile::create(path);
      if (!file) {
        error = file.error().to_string();
      } else {
        // Keeps a failed write apart from a failed read. Both end read_in_pieces with an error,
        // but the first concerns the output file and the second the archive, and they are reported
        // differently.
        std::optional<std::string> write_error;
        const auto read = reader_.read_in_pieces(label, id, [&](std::span<const std::uint8_t> piece) -> dat::DatResult<void> {
          // `written` is both the offset of the next piece and the running total, so it advances
          // only after a successful write. Two pieces of 131072 bytes go to offsets 0 and 131072.
          if (auto w = file->write_at(piece, written); !w) {
            write_error = w.error().to_string();
            return tl::unexpected(dat::DatError(dat::dat_error::Other{*write_error}));
          }
          written += piece.size();
          return {};
        });
        // Must come before the test of `read`, or a full disk would be reported as a failure of
        // the archive entry.
        if (write_error) {
          error = write_error;
        } else if (!read) {
          // A failure of the archive's, named as read() names it.
          throw DataFileError(dat::entry_failure_text(path_, reader_, label, id, read.error()), read.error().to_string(),
                              path_);
        } else if (auto committed = file->commit(); !committed) {
          error = committed.error().to_string();
        }
      }
    }
    // Concerns the destination, so neither the archive's path nor an entry name is attached.
    if (error) throw DataFileError(*error);
    return written;
  }

  std::string path_;
  dat::SwaReader reader_;
  // Kept beside the reader and not in it: limited() puts it into a copy, so the shared `reader_`
  // is never modified after opening.
  std::uint64_t max_entry_size_ = dat::kDefaultMaxEntrySize;
};

// The counterpart of Archive for the older format: records are found by id alone, without a
// namespace, and are returned whole, with no size limit set here.
class LegacyFile {
 public:
  static LegacyFile open(const std::string& path) {
    std::optional<dat::DatResult<dat::DatDatabase>> opened;
    {
      py::gil_scoped_release release;
      opened.emplace(dat::DatDatabase::new_(path));
    }
    if (!*opened) {
      // The last argument is advice for the error text, pointing to the class that opens the other
      // kind of file; Archive::open passes the mirror image.
      const auto& error = opened->error();
      throw DataFileError(dat::open_failure_text(path, dat::DataFileKind::LegacyDat, error, "open it with Archive.open"),
                          error.to_string(), path);
    }
    return LegacyFile(path, std::move(**opened));
  }

  py::bytes read(std::uint32_t id) const {
    std::optional<dat::DatResult<std::vector<std::uint8_t>>> read;
    {
      py::gil_scoped_release release;
      // With the GIL released, several Python threads can be in this call on the same `db_` at
      // once, so get_file() has to tolerate concurrent use.
      read.emplace(db_.get_file(id));
    }
    if (!*read) {
      const auto& error = read->error();
      throw DataFileError(dat::record_failure_text(path_, id, error), error.to_string(), path_);
    }
    return to_bytes(**read);
  }

  py::list entries() const {
    py::list out;
    // Taken from the sorted view and not from directory(), because the Python method promises
    // ascending ids.
    for (const auto& e : db_.sorted_entries()) {
      py::dict d;
      d["id"] = e.id;
      d["offset"] = e.offset;
      d["size"] = e.size;
      d["compressed"] = e.compressed();
      d["timestamp"] = e.timestamp;
      d["version"] = e.version;
      out.append(std::move(d));
    }
    return out;
  }

  [[nodiscard]] std::size_t size() const { return db_.directory().size(); }
  [[nodiscard]] std::string repr() const {
    return fmt::format("<sorrelwick.LegacyFile {}: {} records>", path_, db_.directory().size());
  }

 private:
  LegacyFile(std::string path, dat::DatDatabase db) : path_(std::move(path)), db_(std::move(db)) {}
  std::string path_;
  dat::DatDatabase db_;
};

// A 32-bit unsigned field of an archive entry: TypeError for a value that is not an int,
// ValueError for one out of range, each naming the entry.
std::uint32_t entry_u32(const py::handle& value, const std::string& entry, const char* what) {
  // bool is a subclass of int in Python, so it is refused explicitly; otherwise True would be
  // accepted as id 1.
  if (!PyLong_Check(value.ptr()) || PyBool_Check(value.ptr())) {
    throw py::type_error(fmt::format("{}: the {} is an int, not {}", entry, what, Py_TYPE(value.ptr())->tp_name));
  }
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  // An int beyond 64 bits sets `overflow` without raising, so it ends in the same ValueError as -1
  // or 4294967296. The largest value accepted is 4294967295.
  if (overflow != 0 || v < 0 || v > 0xFFFFFFFFLL) {
    throw py::value_error(fmt::format("{}: the {} {} is not a 32-bit unsigned integer", entry, what,
                                      py::repr(value).cast<std::string>()));
  }
  return static_cast<std::uint32_t>(v);
}

// Builds an archive from (namespace, id, file_type, payload) tuples; written in full beside the
// target and then renamed into place, so a failed build leaves any earlier file as it was. The
// payload is bytes-like (bytes, bytearray, memoryview, ...): a str has no one byte form, so it is
// refused rather than encoded.
void build_archive(const std::string& path, const py::iterable& entries, bool compress) {
  // Collects all entries in memory first. Nothing touches `path` until write(), so a bad entry
  // anywhere in the iterable ends the build with no file created or changed.
  dat::SwaWriter writer;
  writer.set_compression(compress);
  std::size_t index = 0;
  for (const auto& item : entries) {
    // Counted from 0 in iteration order, and set before any check so that each later message can
    // say which entry is at fault.
    const std::string entry_name = fmt::format("archive entry {}", index++);
    if (!PyTuple_Check(item.ptr())) {
      throw py::type_error(fmt::format("{}: an archive entry is a tuple (namespace, id, file_type, payload), not {}",
                                       entry_name, Py_TYPE(item.ptr())->tp_name));
    }
    const auto entry = py::reinterpret_borrow<py::tuple>(item);
    if (entry.size() != 4) {
      throw Error("an archive entry is a tuple (namespace, id, file_type, payload)");
    }
    if (!PyUnicode_Check(entry[0].ptr())) {
      throw py::type_error(
          fmt::format("{}: the namespace is a str, not {}", entry_name, Py_TYPE(entry[0].ptr())->tp_name));
    }
    const auto label = entry[0].cast<std::string>();
    const auto id = entry_u32(entry[1], entry_name, "id");
    // Once namespace and id are known, messages carry them too: the first entry, with namespace
    // "cell" and id 255, is called "archive entry 0 (cell 000000FF)".
    const std::string named = fmt::format("{} ({} {:08X})", entry_name, label, id);
    const auto file_type = entry_u32(entry[2], named, "file type");
    PyObject* payload = entry[3].ptr();
    if (PyUnicode_Check(payload) || !PyObject_CheckBuffer(payload)) {
      throw py::type_error(fmt::format("{}: the payload is bytes-like (bytes, bytearray, memoryview), not {}", named,
                                       Py_TYPE(payload)->tp_name));
    }
    const py::buffer_info view = py::reinterpret_borrow<py::buffer>(payload).request();
    const auto* data = static_cast<const std::uint8_t*>(view.ptr);
    std::vector<std::uint8_t> bytes(data, data + view.size * view.itemsize);
    // The writer is handed its own copy of the payload, so the caller's buffer may change or
    // disappear once the loop moves on.
    if (auto added = writer.add(label, id, file_type, std::move(bytes)); !added) {
      throw DataFileError(added.error().to_string());
    }
  }
  std::optional<dat::DatResult<void>> written;
  {
    py::gil_scoped_release release;
    // The GIL can be released because the writer holds only C++ data by now. The call consumes the
    // writer, which must not be used afterwards.
    written.emplace(std::move(writer).write(path));
  }
  if (!*written) throw DataFileError(written->error().to_string());
}

}  // namespace

void bind_data(py::module_& m) {
  // No constructor is bound, so Python code obtains an Archive only through open(). The py::arg
  // names are the public keyword names: the C++ parameter `label` appears as `namespace`, which is
  // a reserved word in C++, and renaming one breaks callers who pass it by keyword.
  py::class_<Archive>(m, "Archive", "A packed asset archive, opened for reading. Safe to share between threads.")
      .def_static("open", &Archive::open, py::arg("path"), py::kw_only(), py::arg("max_entry_size") = py::none(),
                  "Opens and checks the archive at `path`; raises DataFileError naming the file (library_text: the "
                  "library's own text). `max_entry_size` sets the largest payload read() returns (default 16 MiB).")
      .def("read", &Archive::read, py::arg("namespace"), py::arg("id"),
           "The payload of entry `id` under `namespace` as bytes, exactly as `sorrelwick archive extract` "
           "writes it; raises DataFileError when absent or damaged, or larger than max_entry_size (then "
           "nothing is allocated for it: use read_into for large entries).")
      .def("read_into", &Archive::read_into, py::arg("namespace"), py::arg("id"), py::arg("file"),
           "Streams the payload of entry `id` in pieces of at most 128 KiB, whatever its size (no "
           "max_entry_size), and returns its length. `file` is a path (os.PathLike or str), where the "
           "payload is written beside it and put in place only once complete and checked, or an object "
           "with write(bytes-like), which receives the pieces as they come: on DataFileError what it "
           "received is incomplete or unchecked and must be thrown away.")
      .def_property("max_entry_size", &Archive::max_entry_size, &Archive::set_max_entry_size,
                    "The largest payload read() returns, in bytes (default 16 MiB).")
      .def("entries", &Archive::entries,
           "Every index record in file order: dicts with namespace, id, type, size, stored, compressed, pruned.")
      .def_property_readonly("version", &Archive::version, "The archive format version.")
      .def("__len__", &Archive::size)
      .def("__repr__", &Archive::repr);
  py::class_<LegacyFile>(m, "LegacyFile", "A legacy data file (portal.dat), opened for reading.")
      .def_static("open", &LegacyFile::open, py::arg("path"),
                  "Opens the legacy data file at `path` and reads its directory; raises DataFileError.")
      .def("read", &LegacyFile::read, py::arg("id"), "The record `id` as bytes (decompressed).")
      .def("entries", &LegacyFile::entries,
           "The directory ascending by id: dicts with id, offset, size, compressed, timestamp, version.")
      .def("__len__", &LegacyFile::size)
      .def("__repr__", &LegacyFile::repr);
  // `compress` is keyword-only, so a bare True after the entries is refused and the call has to
  // say what it switches.
  m.def("build_archive", &build_archive, py::arg("path"), py::arg("entries"), py::kw_only(),
        py::arg("compress") = true,
        "Writes an archive at `path` from (namespace, id, file_type, payload) tuples. The file appears only "
        "once complete; raises DataFileError with the library's text.");
}

}  // namespace sorrelwick::python
