// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// Data-file errors in their context, for the front ends that know which file was opened and what
/// was asked of it (the executable, `World::open`, the Python package). The readers' own texts
/// (`DatError::to_string`) stay as they are; these name the file, and where a reader's text alone
/// would mislead (a JSON file read as a legacy data file fails with "failed to fill whole
/// buffer") say in plain words what is wrong.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "sorrelwick/dat/archive.hpp"
#include "sorrelwick/dat/data_file_kind.hpp"
#include "sorrelwick/dat/error.hpp"

namespace sorrelwick::dat {

/// Why the file at `path` could not be opened as a `wanted` data file, `error` being what its
/// reader returned; one text naming the file:
///  - a file that could not be opened at all: the reader's text, which names the path
///    ("Failed to open file at nope.dat: No such file or directory (os error 2)");
///  - a file of the other kind: "portal.dat: not an asset archive (it is a legacy data file)" or
///    "assets.swa: not a legacy data file (it is an asset archive)", with `other_kind_hint` after
///    "; " inside the parentheses when one is given ("use `sorrelwick dat list`");
///  - a file of neither kind: "human.json: not a legacy data file or an asset archive (<the
///    reader's text>)";
///  - a damaged file of the wanted kind: "assets.swa: <the reader's text>".
///
/// A legacy data file carries no magic that is checked, so "of the other kind" means: for an
/// archive wanted, a file that opens as a legacy data file; for a legacy file wanted, a file
/// that starts with the archive magic. A file wanted as a legacy data file counts as a damaged
/// one when its header is plausible (the whole header is there, its block size fits the file,
/// its root node lies inside it), and as neither kind otherwise.
[[nodiscard]] std::string open_failure_text(const std::filesystem::path& path, DataFileKind wanted,
                                            const DatError& error, std::string_view other_kind_hint = {});

/// Why entry `id` under namespace `label` could not be read from `archive`, opened from `path`:
/// for a missing entry "assets.swa: no entry 0x0E000004 in namespace \"nope/ns\"", followed by
/// " (the archive holds eor/portal, sorrelwick/core)" (or " (the archive holds no entries)")
/// when the archive has no such namespace; otherwise "assets.swa: <the reader's text>".
[[nodiscard]] std::string entry_failure_text(const std::filesystem::path& path, const SwaReader& archive,
                                             std::string_view label, std::uint32_t id, const DatError& error);

/// Why record `id` could not be read from the legacy data file at `path`: "portal.dat: no record
/// 0x0E000005" for a missing one, otherwise "portal.dat: <the reader's text>".
[[nodiscard]] std::string record_failure_text(const std::filesystem::path& path, std::uint32_t id,
                                              const DatError& error);

}  // namespace sorrelwick::dat
