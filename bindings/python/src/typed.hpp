// SPDX-License-Identifier: MIT
#pragma once

// Arguments and results that the bindings check or build themselves, under the type help() and
// the signatures show for them ("guid: int | str", "-> dict | None") instead of pybind11's bare
// "handle" and "object". Each is a py::object that takes any value: the binding's own checks
// give the package's errors, as before.

#include <utility>

#include <pybind11/pybind11.h>

namespace sorrelwick::python {

#define SORRELWICK_TYPED_OBJECT(Name)                                                   \
  class Name : public pybind11::object {                                                \
   public:                                                                             \
    using pybind11::object::object;                                                    \
    Name() = default;                                                                  \
    Name(pybind11::object o) : pybind11::object(std::move(o)) {} /* NOLINT: implicit */ \
    static bool check_(pybind11::handle) { return true; }                              \
  };

/// A guid: an int, or "0x" and eight hex digits.
SORRELWICK_TYPED_OBJECT(GuidArg)
/// A guid, or None.
SORRELWICK_TYPED_OBJECT(OptionalGuidArg)
/// An item type (an int, or a sorrelwick.ItemType), or None.
SORRELWICK_TYPED_OBJECT(OptionalItemTypeArg)
/// A position dict.
SORRELWICK_TYPED_OBJECT(PositionArg)
/// A message: a dict of the notation, or its JSON line.
SORRELWICK_TYPED_OBJECT(MessageArg)
/// A replay stream: its text (str or bytes), a path (os.PathLike) or a file object.
SORRELWICK_TYPED_OBJECT(StreamArg)
/// A path (str or os.PathLike).
SORRELWICK_TYPED_OBJECT(PathArg)
/// A path, or an object with a `write` method.
SORRELWICK_TYPED_OBJECT(PathOrFileArg)
/// A path (str or os.PathLike), or None.
SORRELWICK_TYPED_OBJECT(OptionalPathArg)
/// A snapshot: its bytes (bytes, bytearray, memoryview) or the path of its file.
SORRELWICK_TYPED_OBJECT(SnapshotArg)
/// A dict, or None.
SORRELWICK_TYPED_OBJECT(OptionalDict)
/// A guid text, or None.
SORRELWICK_TYPED_OBJECT(OptionalGuid)
/// A float, or None.
SORRELWICK_TYPED_OBJECT(OptionalFloat)
/// bytes, or None.
SORRELWICK_TYPED_OBJECT(OptionalBytes)
/// The events as dicts, or as JSON Lines text.
SORRELWICK_TYPED_OBJECT(EventsOrText)
/// (outcome, events).
SORRELWICK_TYPED_OBJECT(OutcomeAndEvents)
/// A sorrelwick.World (checked by the binding that takes it).
SORRELWICK_TYPED_OBJECT(WorldArg)

#undef SORRELWICK_TYPED_OBJECT

}  // namespace sorrelwick::python

namespace pybind11::detail {

#define SORRELWICK_TYPE_NAME(Name, text)                   \
  template <>                                              \
  struct handle_type_name<sorrelwick::python::Name> {      \
    static constexpr auto name = const_name(text);         \
  };

SORRELWICK_TYPE_NAME(GuidArg, "int | str")
SORRELWICK_TYPE_NAME(OptionalGuidArg, "int | str | None")
SORRELWICK_TYPE_NAME(OptionalItemTypeArg, "int | None")
SORRELWICK_TYPE_NAME(PositionArg, "dict")
SORRELWICK_TYPE_NAME(MessageArg, "dict | str")
SORRELWICK_TYPE_NAME(StreamArg, "str | bytes | os.PathLike | IO")
SORRELWICK_TYPE_NAME(PathArg, "str | os.PathLike")
SORRELWICK_TYPE_NAME(PathOrFileArg, "str | os.PathLike | IO")
SORRELWICK_TYPE_NAME(OptionalPathArg, "str | os.PathLike | None")
SORRELWICK_TYPE_NAME(SnapshotArg, "bytes | str | os.PathLike")
SORRELWICK_TYPE_NAME(OptionalDict, "dict | None")
SORRELWICK_TYPE_NAME(OptionalGuid, "str | None")
SORRELWICK_TYPE_NAME(OptionalFloat, "float | None")
SORRELWICK_TYPE_NAME(OptionalBytes, "bytes | None")
SORRELWICK_TYPE_NAME(EventsOrText, "list[dict] | str")
SORRELWICK_TYPE_NAME(OutcomeAndEvents, "tuple[str, list[dict]]")
SORRELWICK_TYPE_NAME(WorldArg, "World")

#undef SORRELWICK_TYPE_NAME

}  // namespace pybind11::detail
