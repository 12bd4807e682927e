// SPDX-License-Identifier: MIT
#pragma once

// The pieces of the module, one function per area, and the guid helpers they share.

#include <functional>
#include <string>

#include <pybind11/pybind11.h>

#include "sorrelwick/common/guid.hpp"
#include "sorrelwick/world.hpp"
#include "sorrelwick/world/events/fwd.hpp"

namespace sorrelwick::python {

void bind_world(pybind11::module_& m);
void bind_data(pybind11::module_& m);
void bind_tables(pybind11::module_& m);
void bind_frames(pybind11::module_& m);
void bind_notation(pybind11::module_& m);
void bind_view(pybind11::module_& m);

/// Told after every call that changed a watched sorrelwick.World, on that call's thread, with the
/// call's events (null after `handle_lines`, whose events are not kept one call at a time).
using WorldListener = std::function<void(const World&, const world::events::WorldEvents*)>;
/// The World inside `world` (a sorrelwick.World; anything else raises sorrelwick.Error), which
/// from now on tells `listener` of its changes; a World has one listener at most (a second raises).
const World& watch_world(const pybind11::handle& world, WorldListener listener);
/// Stops telling `world`'s listener.
void unwatch_world(const pybind11::handle& world);

/// The notation's form: "0x" and eight upper-case hex digits.
[[nodiscard]] std::string guid_text(common::Guid guid);
/// An int or a "0x" + eight hex digits text; anything else raises sorrelwick.Error.
[[nodiscard]] common::Guid to_guid(const pybind11::handle& value);

}  // namespace sorrelwick::python
