# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)
# Checks that every public header opens with a paragraph for the API reference: right after
# `#pragma once` and a blank line, a `/// @file` line followed by at least one line of text.
#   cmake -DROOT=<source dir> -P public_headers.cmake
file(GLOB_RECURSE headers "${ROOT}/libs/*/include/*.hpp")
set(bad "")
set(count 0)
foreach(header IN LISTS headers)
  math(EXPR count "${count} + 1")
  file(READ "${header}" head LIMIT 300)
  if(NOT head MATCHES "^(// SPDX-License-Identifier: MIT\n)?(// Generated [^\n]*\n\n)?#pragma once\n\n/// @file\n/// [^\n]+\n")
    list(APPEND bad "${header}")
  endif()
endforeach()
if(bad)
  list(JOIN bad "\n  " listed)
  message(FATAL_ERROR "public headers without an opening `/// @file` paragraph:\n  ${listed}")
endif()
message(STATUS "${count} public headers open with a paragraph")
