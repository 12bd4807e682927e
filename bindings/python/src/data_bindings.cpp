// SPDX-License-Identifier: MIT
// The data files from Python: the packed asset archive (read and build) and the legacy data file
// (list and read). Every read runs with the GIL released; errors name the file and keep the library's
// text in `library_text`.

#include <cstdint>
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
#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/dat_database.hpp"
#include "sorrelwick/dat/error_context.hpp"

namespace py = pybind11;

namespace sorrelwick::python {

namespace {

// The value, or a DataFileError naming the file.
template <typename T>
T checked(dat::DatResult<T>&& result, const std::string& path) {
  if (!result) throw DataFileError(fmt::format("{}: {}", path, result.error().to_string()), result.error().to_string(), path);
  return std::move(*result);
}

py::bytes to_bytes(const std::vector<std::uint8_t>& data) {
  return py::bytes(reinterpret_cast<const char*>(data.data()), data.size());
}

class Archive {
 public:
  static Archive open(const std::string& path) {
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
    return Archive(path, std::move(**opened));
  }

  py::bytes read(const std::string& label, std::uint32_t id) const {
    std::vector<std::uint8_t> data;
    std::optional<dat::DatResult<void>> read;
    {
      py::gil_scoped_release release;
      read.emplace(reader_.read_in_pieces(label, id, [&](std::span<const std::uint8_t> piece) {
        data.insert(data.end(), piece.begin(), piece.end());
        return dat::DatResult<void>{};
      }));
    }
    if (!*read) {
      const auto& error = read->error();
      throw DataFileError(dat::entry_failure_text(path_, reader_, label, id, error), error.to_string(), path_);
    }
    return to_bytes(data);
  }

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
  Archive(std::string path, dat::SwaReader reader) : path_(std::move(path)), reader_(std::move(reader)) {}
  std::string path_;
  dat::SwaReader reader_;
};

class LegacyFile {
 public:
  static LegacyFile open(const std::string& path) {
    std::optional<dat::DatResult<dat::DatDatabase>> opened;
    {
      py::gil_scoped_release release;
      opened.emplace(dat::DatDatabase::new_(path));
    }
    if (!*opened) {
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

// Builds an archive from (namespace, id, file_type, payload) tuples; written in full beside the
// target and then renamed into place, so a failed build leaves any earlier file as it was.
void build_archive(const std::string& path, const py::iterable& entries, bool compress) {
  dat::SwaWriter writer;
  writer.set_compression(compress);
  for (const auto& item : entries) {
    const auto entry = py::cast<py::tuple>(item);
    if (entry.size() != 4) {
      throw Error("an archive entry is a tuple (namespace, id, file_type, payload)");
    }
    const auto label = entry[0].cast<std::string>();
    const auto id = entry[1].cast<std::uint32_t>();
    const auto file_type = entry[2].cast<std::uint32_t>();
    const std::string payload = entry[3].cast<std::string>();  // bytes or bytearray
    std::vector<std::uint8_t> bytes(payload.begin(), payload.end());
    if (auto added = writer.add(label, id, file_type, std::move(bytes)); !added) {
      throw DataFileError(added.error().to_string());
    }
  }
  std::optional<dat::DatResult<void>> written;
  {
    py::gil_scoped_release release;
    written.emplace(std::move(writer).write(path));
  }
  if (!*written) throw DataFileError(written->error().to_string());
}

}  // namespace

void bind_data(py::module_& m) {
  py::class_<Archive>(m, "Archive", "A packed asset archive, opened for reading. Safe to share between threads.")
      .def_static("open", &Archive::open, py::arg("path"),
                  "Opens and checks the archive at `path`; raises DataFileError naming the file (library_text: the "
                  "library's own text).")
      .def("read", &Archive::read, py::arg("namespace"), py::arg("id"),
           "The payload of entry `id` under `namespace` as bytes, exactly as `sorrelwick archive extract` "
           "writes it; raises DataFileError when absent or damaged.")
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
  m.def("build_archive", &build_archive, py::arg("path"), py::arg("entries"), py::kw_only(),
        py::arg("compress") = true,
        "Writes an archive at `path` from (namespace, id, file_type, payload) tuples. The file appears only "
        "once complete; raises DataFileError with the library's text.");
}

}  // namespace sorrelwick::python
