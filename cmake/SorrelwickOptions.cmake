# SPDX-License-Identifier: MIT
# Compiler flags shared by every target of the project.

# Bit-for-bit single-precision results need the operations exactly as written: no fused
# multiply-add contraction, no fast-math, no host-specific instruction sets.
add_compile_options(-ffp-contract=off)

set(SORRELWICK_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined")
if(SORRELWICK_SANITIZE)
  add_compile_options(-fsanitize=${SORRELWICK_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${SORRELWICK_SANITIZE})
endif()

# Fuzz builds instrument every library for coverage; only the fuzz targets link libFuzzer's main.
if(SORRELWICK_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Warnings for our own targets only (not for consumers of the installed package).
function(sorrelwick_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wno-sign-conversion -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual)
  if(SORRELWICK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
option(SORRELWICK_WERROR "Treat warnings as errors" OFF)

set(SORRELWICK_COVERAGE_LIBS "" CACHE STRING
  "Libraries (e.g. dat;protocol) built unoptimised with GCC --coverage, for scripts/coverage.sh")

set(SORRELWICK_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/exports.map)

# Declares one of the project's libraries: sorrelwick_<name>, alias sorrelwick::<name>,
# public headers under include/, exported as sorrelwick::<name> when installed.
function(sorrelwick_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(sorrelwick_${name} ${ARG_SOURCES})
  add_library(sorrelwick::${name} ALIAS sorrelwick_${name})
  set_target_properties(sorrelwick_${name} PROPERTIES EXPORT_NAME ${name} OUTPUT_NAME sorrelwick_${name}
    POSITION_INDEPENDENT_CODE ON)
  # As shared libraries (-DBUILD_SHARED_LIBS=ON): until 1.0 a minor release may change the API, so
  # the soname carries the minor version (libsorrelwick_world.so.0.1); only the project's own
  # namespace is exported (cmake/exports.map), never the instantiations of the libraries it uses.
  get_target_property(_type sorrelwick_${name} TYPE)
  if(_type STREQUAL "SHARED_LIBRARY")
    set_target_properties(sorrelwick_${name} PROPERTIES VERSION ${PROJECT_VERSION}
      SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
      LINK_DEPENDS ${SORRELWICK_EXPORTS_MAP})
    target_link_options(sorrelwick_${name} PRIVATE "LINKER:--version-script=${SORRELWICK_EXPORTS_MAP}")
  endif()
  target_compile_features(sorrelwick_${name} PUBLIC cxx_std_20)
  # The headers hold inline float maths that is compiled in the host's code: the host needs the
  # same contraction rule for its results to match the library's bit for bit.
  target_compile_options(sorrelwick_${name} INTERFACE -ffp-contract=off)
  target_include_directories(sorrelwick_${name} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(sorrelwick_${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  sorrelwick_warnings(sorrelwick_${name})
  if(name IN_LIST SORRELWICK_COVERAGE_LIBS)
    target_compile_options(sorrelwick_${name} PRIVATE -O0 --coverage -fprofile-update=atomic)
    target_link_options(sorrelwick_${name} INTERFACE --coverage)
  endif()
  set_property(GLOBAL APPEND PROPERTY SORRELWICK_EXPORTED_LIBRARIES sorrelwick_${name})
  set_property(GLOBAL APPEND PROPERTY SORRELWICK_INCLUDE_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/include)
endfunction()
