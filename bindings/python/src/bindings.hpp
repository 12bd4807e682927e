// SPDX-License-Identifier: MIT
#pragma once

// The pieces of the module, one function per area, and the guid helpers they share.

#include <string>

#include <pybind11/pybind11.h>

#include "sorrelwick/common/guid.hpp"

namespace sorrelwick::python {

void bind_world(pybind11::module_& m);
void bind_data(pybind11::module_& m);
void bind_tables(pybind11::module_& m);
void bind_frames(pybind11::module_& m);
void bind_notation(pybind11::module_& m);

/// The notation's form: "0x" and eight upper-case hex digits.
[[nodiscard]] std::string guid_text(common::Guid guid);
/// An int or a "0x" + eight hex digits text; anything else raises sorrelwick.Error.
[[nodiscard]] common::Guid to_guid(const pybind11::handle& value);

}  // namespace sorrelwick::python
