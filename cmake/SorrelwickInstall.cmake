# SPDX-License-Identifier: MIT
# Install rules and the exported package: after `cmake --install`, another project writes
#   find_package(Sorrelwick CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE sorrelwick::dat)
include(CMakePackageConfigHelpers)

get_property(_sw_libs GLOBAL PROPERTY SORRELWICK_EXPORTED_LIBRARIES)
get_property(_sw_includes GLOBAL PROPERTY SORRELWICK_INCLUDE_DIRS)

install(TARGETS ${_sw_libs} EXPORT SorrelwickTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
foreach(dir IN LISTS _sw_includes)
  install(DIRECTORY ${dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endforeach()
if(TARGET sorrelwick)
  install(TARGETS sorrelwick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${SORRELWICK_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${SORRELWICK_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    RENAME sorrelwick)
endif()
# The documents: share/doc/sorrelwick/{README.md,CHANGELOG.md,LICENSE,replay-format.md,...}.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/sorrelwick)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/sorrelwick)

set(_sw_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Sorrelwick)
install(EXPORT SorrelwickTargets NAMESPACE sorrelwick:: DESTINATION ${_sw_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/SorrelwickConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/SorrelwickConfig.cmake INSTALL_DESTINATION ${_sw_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/SorrelwickConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/SorrelwickConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/SorrelwickConfigVersion.cmake DESTINATION ${_sw_cmake_dir})

# sorrelwick.pc for pkg-config, beside the CMake package: every library in one package. The
# headers use fmt, spdlog and abseil's hash maps, so those are always required; zstd and simdjson
# are used inside the libraries only. Static libraries carry no record of what they link, so a
# static build makes every dependency a plain requirement and `pkg-config --libs sorrelwick`
# links without --static.
set(_sw_pc_public "fmt spdlog absl_hash absl_flat_hash_map")
set(_sw_pc_inner "libzstd simdjson absl_flat_hash_set")
if(BUILD_SHARED_LIBS)
  set(_sw_pc_requires "${_sw_pc_public}")
  set(_sw_pc_requires_private "${_sw_pc_inner}")
else()
  set(_sw_pc_requires "${_sw_pc_public} ${_sw_pc_inner}")
  set(_sw_pc_requires_private "")
endif()
# The prefix is found from where the file itself lies (pkg-config's ${pcfiledir}), so that the
# file stays right under `cmake --install --prefix DIR` and when the tree is moved.
file(RELATIVE_PATH _sw_pc_up "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" _sw_pc_up "${_sw_pc_up}")
set(_sw_pc_prefix "\${pcfiledir}/${_sw_pc_up}")
foreach(_kind libdir includedir)
  string(TOUPPER ${_kind} _upper)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${_upper}}")
    set(_sw_pc_${_kind} "${CMAKE_INSTALL_${_upper}}")
  else()
    set(_sw_pc_${_kind} "\${prefix}/${CMAKE_INSTALL_${_upper}}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/sorrelwick.pc.in ${CMAKE_CURRENT_BINARY_DIR}/sorrelwick.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/sorrelwick.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
