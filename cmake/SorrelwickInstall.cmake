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
endif()

set(_sw_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Sorrelwick)
install(EXPORT SorrelwickTargets NAMESPACE sorrelwick:: DESTINATION ${_sw_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/SorrelwickConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/SorrelwickConfig.cmake INSTALL_DESTINATION ${_sw_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/SorrelwickConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/SorrelwickConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/SorrelwickConfigVersion.cmake DESTINATION ${_sw_cmake_dir})
