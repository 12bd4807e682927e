# SPDX-License-Identifier: MIT
# Checks that a generated document is what its generator writes now.
#   cmake -DGENERATOR=<program> -DDOC=<committed file> -P generated_doc_check.cmake
get_filename_component(_name ${DOC} NAME)
set(_fresh ${CMAKE_CURRENT_BINARY_DIR}/${_name}.fresh)
execute_process(COMMAND ${GENERATOR} ${_fresh} RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed (${_rc})")
endif()
file(READ ${DOC} _committed)
file(READ ${_fresh} _generated)
file(REMOVE ${_fresh})
if(NOT _committed STREQUAL _generated)
  message(FATAL_ERROR "${DOC} is out of date with the field list: write it again with\n  ${GENERATOR} ${DOC}")
endif()
message(STATUS "${_name} is what ${GENERATOR} writes")
