// SPDX-License-Identifier: MIT
#pragma once

// The columns the frames are filled into, in C++ with the GIL released, and handed to Python as
// numpy arrays in the layout pandas keeps them in. Used by frame_bindings.cpp only.

#include <Python.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "errors.hpp"

namespace sorrelwick::python::frames {

namespace py = pybind11;

// ---- Columns ------------------------------------------------------------------------------

// One column of a frame. A row is opened on the table, then each field the row has is set on its
// column; a column keeps only the rows it has a value for (most events fill a handful of the
// columns) and spreads them out over a missing-valued array when handed to Python.
class Column {
 public:
  Column(const std::size_t& rows, std::string name, std::string dtype)
      : rows_(rows), name_(std::move(name)), dtype_(std::move(dtype)) {}
  virtual ~Column() = default;
  Column(const Column&) = delete;
  Column& operator=(const Column&) = delete;
  // (values, mask): a numpy array and, for a nullable column, a bool array that is true where the
  // value is missing (pandas' own layout for its masked arrays); for text, an object array of
  // str and None.
  virtual py::tuple to_python() = 0;
  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] const std::string& dtype() const { return dtype_; }

 protected:
  // The row being filled (the table's last).
  [[nodiscard]] std::uint32_t row() const { return static_cast<std::uint32_t>(rows_ - 1); }
  [[nodiscard]] std::size_t rows() const { return rows_; }

 private:
  const std::size_t& rows_;
  std::string name_;
  std::string dtype_;
};

// Hands a vector's storage to numpy without copying: the array owns the vector through a capsule.
template <typename T>
py::array to_array(std::vector<T>&& values, const char* dtype = nullptr) {
  auto* owned = new std::vector<T>(std::move(values));
  py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
  const auto size = static_cast<py::ssize_t>(owned->size());
  if (dtype != nullptr) return py::array(py::dtype(dtype), {size}, {static_cast<py::ssize_t>(sizeof(T))}, owned->data(), owner);
  return py::array_t<T>({size}, {static_cast<py::ssize_t>(sizeof(T))}, owned->data(), owner);
}

// Numbers and flags: `T` stored, `missing` where a row has none (NaN for floats, which pandas has
// always used; 0 under the mask otherwise). `nullable` columns carry the mask.
template <typename T, typename Stored = T>
class ValueColumn : public Column {
 public:
  ValueColumn(const std::size_t& rows, std::string name, std::string dtype, bool nullable, Stored missing = Stored{})
      : Column(rows, std::move(name), std::move(dtype)), nullable_(nullable), missing_value_(missing) {}
  void set(T value) {
    at_.push_back(row());
    values_.push_back(static_cast<Stored>(value));
  }
  py::tuple to_python() override {
    std::vector<Stored> dense(rows(), missing_value_);
    std::vector<std::uint8_t> missing(nullable_ ? rows() : 0, 1);
    for (std::size_t i = 0; i < at_.size(); ++i) {
      dense[at_[i]] = values_[i];
      if (nullable_) missing[at_[i]] = 0;
    }
    at_ = {};
    values_ = {};
    const char* dtype = std::is_same_v<T, bool> ? "bool" : nullptr;
    py::object mask = nullable_ ? py::object(to_array(std::move(missing), "bool")) : py::object(py::none());
    return py::make_tuple(to_array(std::move(dense), dtype), mask);
  }

 private:
  bool nullable_;
  Stored missing_value_;
  std::vector<std::uint32_t> at_;
  std::vector<Stored> values_;
};

template <typename T>
using NumberColumn = ValueColumn<T>;

template <typename T>
class FloatColumn final : public ValueColumn<T> {
 public:
  FloatColumn(const std::size_t& rows, std::string name)
      : ValueColumn<T>(rows, std::move(name), std::is_same_v<T, float> ? "float32" : "float64", false,
                       std::numeric_limits<T>::quiet_NaN()) {}
};

class BoolColumn final : public ValueColumn<bool, std::uint8_t> {
 public:
  BoolColumn(const std::size_t& rows, std::string name) : ValueColumn(rows, std::move(name), "boolean", true) {}
};

// Texts share one buffer; the i-th text set is the bytes from ends_[i - 1] to ends_[i].
class TextColumn final : public Column {
 public:
  TextColumn(const std::size_t& rows, std::string name) : Column(rows, std::move(name), "object") {}
  void set(std::string_view text) {
    at_.push_back(row());
    data_.append(text);
    ends_.push_back(data_.size());
  }

  py::tuple to_python() override {
    // An object array made here, so that pandas takes it as it is.
    py::array out(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(rows())});
    auto** items = static_cast<PyObject**>(out.mutable_data());
    for (std::size_t i = 0; i < rows(); ++i) {
      Py_INCREF(Py_None);
      PyObject* old = items[i];
      items[i] = Py_None;
      Py_XDECREF(old);
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < at_.size(); ++i) {
      // Texts from a session are bytes a host passed: what is not UTF-8 keeps its bytes as
      // surrogates ("surrogateescape"), so that .encode("utf-8", "surrogateescape") gives them back.
      PyObject* text = PyUnicode_DecodeUTF8(data_.data() + start, static_cast<Py_ssize_t>(ends_[i] - start),
                                            "surrogateescape");
      if (text == nullptr) throw py::error_already_set();
      start = ends_[i];
      PyObject* old = items[at_[i]];
      items[at_[i]] = text;
      Py_XDECREF(old);
    }
    data_ = {};
    at_ = {};
    ends_ = {};
    return py::make_tuple(out, py::none());
  }

 private:
  std::string data_;
  std::vector<std::uint32_t> at_;
  std::vector<std::size_t> ends_;
};

// A frame under construction: its columns in order.
class Table {
 public:
  template <typename C, typename... A>
  C& add(A&&... args) {
    auto column = std::make_unique<C>(rows_, std::forward<A>(args)...);
    C& ref = *column;
    columns_.push_back(std::move(column));
    return ref;
  }
  void grow() { ++rows_; }
  [[nodiscard]] std::size_t rows() const { return rows_; }
  [[nodiscard]] py::list schema() const {
    py::list out;
    for (const auto& c : columns_) out.append(py::make_tuple(c->name(), c->dtype()));
    return out;
  }
  // {name: (values, mask)} in column order (dicts keep insertion order); only the columns named
  // in `only`, when given.
  py::dict to_python(const std::optional<std::vector<std::string>>& only = std::nullopt) {
    if (rows_ > std::numeric_limits<std::uint32_t>::max()) {
      throw Error(fmt::format("a frame holds at most {} rows", std::numeric_limits<std::uint32_t>::max()));
    }
    py::dict out;
    for (auto& c : columns_) {
      if (only && std::find(only->begin(), only->end(), c->name()) == only->end()) continue;
      out[py::str(c->name())] = c->to_python();
    }
    return out;
  }

 private:
  std::vector<std::unique_ptr<Column>> columns_;
  std::size_t rows_ = 0;
};

using U16 = NumberColumn<std::uint16_t>;
using U32 = NumberColumn<std::uint32_t>;
using U64 = NumberColumn<std::uint64_t>;
using I32 = NumberColumn<std::int32_t>;
using I64 = NumberColumn<std::int64_t>;
using F32 = FloatColumn<float>;
using F64 = FloatColumn<double>;

}  // namespace sorrelwick::python::frames
