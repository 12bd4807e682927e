# SPDX-License-Identifier: MIT
# write_sample_data's command line: --help prints the usage and succeeds; an argument that starts
# with '-' is refused with status 2 and creates nothing.
#   cmake -DEXE=<write_sample_data> -DWORK=<scratch dir> -P sample_data_usage.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${EXE}" --help WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^usage: write_sample_data DIR\n")
  message(FATAL_ERROR "--help: status ${rc}, output:\n${out}")
endif()
foreach(arg --help=x -o --frobnicate)
  execute_process(COMMAND "${EXE}" ${arg} WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "unknown option ${arg}\n")
    message(FATAL_ERROR "${arg}: status ${rc}, stderr:\n${err}")
  endif()
endforeach()
file(GLOB left "${WORK}/*")
if(left)
  message(FATAL_ERROR "a refused argument left files behind: ${left}")
endif()
