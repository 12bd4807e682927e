# SPDX-License-Identifier: MIT
# The API reference: Doxygen over the public headers (every one opens with a `/// @file`
# paragraph saying what it is for), with the host guide as its front page.
#   cmake --build build/release --target docs      -> build/release/docs/html/index.html
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  return()
endif()
get_property(_sw_include_dirs GLOBAL PROPERTY SORRELWICK_INCLUDE_DIRS)
get_property(_sw_docs_only_dirs GLOBAL PROPERTY SORRELWICK_DOCS_ONLY_INCLUDE_DIRS)
list(APPEND _sw_include_dirs ${_sw_docs_only_dirs})
set(DOXYGEN_PROJECT_NAME "Sorrelwick")
set(DOXYGEN_PROJECT_NUMBER "${PROJECT_VERSION}")
set(DOXYGEN_PROJECT_BRIEF "A client-side world model for headless game clients")
set(DOXYGEN_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/docs)
set(DOXYGEN_STRIP_FROM_PATH ${PROJECT_SOURCE_DIR})
set(DOXYGEN_STRIP_FROM_INC_PATH ${_sw_include_dirs})
set(DOXYGEN_FULL_PATH_NAMES YES)
set(DOXYGEN_EXTRACT_ALL YES)
set(DOXYGEN_EXCLUDE_SYMBOLS detail "*::detail::*")
set(DOXYGEN_FILE_PATTERNS *.hpp *.md)
set(DOXYGEN_USE_MDFILE_AS_MAINPAGE ${PROJECT_SOURCE_DIR}/docs/host-guide.md)
set(DOXYGEN_MARKDOWN_SUPPORT YES)
set(DOXYGEN_WARN_IF_UNDOCUMENTED NO)
set(DOXYGEN_QUIET YES)
# A warning fails the build (after all of them are printed), so that none creeps in.
set(DOXYGEN_WARN_AS_ERROR FAIL_ON_WARNINGS)
set(DOXYGEN_SOURCE_BROWSER NO)
set(DOXYGEN_GENERATE_TREEVIEW YES)
# Links to a heading of the same document (`[Determinism](#determinism)`) use GitHub's heading
# ids, which Doxygen does not make: a filter gives those headings their ids.
find_program(SORRELWICK_DOCS_PYTHON NAMES python3)
if(SORRELWICK_DOCS_PYTHON)
  set(DOXYGEN_FILTER_PATTERNS "*.md=${SORRELWICK_DOCS_PYTHON} ${PROJECT_SOURCE_DIR}/cmake/doxygen/heading_ids.py")
endif()
# cmake/doxygen declares the namespaces outside the input whose templates the headers specialise
# (fmt::formatter, std::hash); without them Doxygen cannot place those specialisations.
doxygen_add_docs(docs ${_sw_include_dirs} ${PROJECT_SOURCE_DIR}/cmake/doxygen ${PROJECT_SOURCE_DIR}/docs/host-guide.md
  ${PROJECT_SOURCE_DIR}/docs/replay-format.md ${PROJECT_SOURCE_DIR}/docs/replay-fields.md
  ${PROJECT_SOURCE_DIR}/docs/snapshot-format.md
  COMMENT "API reference: ${CMAKE_BINARY_DIR}/docs/html/index.html")
