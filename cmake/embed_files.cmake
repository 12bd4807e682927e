# SPDX-License-Identifier: MIT
# Writes a C++ header holding text files as std::string_view constants, run as a script:
#   cmake -DOUTPUT=out.hpp -DNAMESPACE=ns -DFILES="kName=path;kOther=path" -P embed_files.cmake
# The bytes go in as a character array (no raw string literal, whose delimiter a file could hold).
set(_text "// Generated from the files below by cmake/embed_files.cmake; do not edit.\n#pragma once\n#include <string_view>\nnamespace ${NAMESPACE} {\n")
foreach(_pair IN LISTS FILES)
  string(FIND "${_pair}" "=" _eq)
  string(SUBSTRING "${_pair}" 0 ${_eq} _name)
  math(EXPR _from "${_eq} + 1")
  string(SUBSTRING "${_pair}" ${_from} -1 _path)
  file(READ "${_path}" _hex HEX)
  string(LENGTH "${_hex}" _len)
  math(EXPR _bytes "${_len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," _chars "${_hex}")
  # Break the array into lines of 32 bytes for the compiler's and a reader's sake.
  string(REGEX REPLACE "(('[^']+',){32})" "\\1\n" _chars "${_chars}")
  string(APPEND _text "// ${_path}\ninline constexpr char ${_name}_bytes[] = {\n${_chars}'\\0'};\n")
  string(APPEND _text "inline constexpr std::string_view ${_name}{${_name}_bytes, ${_bytes}};\n")
endforeach()
string(APPEND _text "}  // namespace ${NAMESPACE}\n")
file(WRITE "${OUTPUT}.tmp" "${_text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
