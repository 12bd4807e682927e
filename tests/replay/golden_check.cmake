# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)
# Runs `sorrelwick replay --summary` on one golden session and compares its output with the
# expected file, line by line. On a mismatch it names the first differing line and shows both
# versions of it.
#   cmake -DEXE=... -DINPUT=x.input.jsonl -DEXPECTED=x.expected.jsonl -P golden_check.cmake
execute_process(COMMAND "${EXE}" replay --summary "${INPUT}"
  OUTPUT_VARIABLE actual ERROR_VARIABLE errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sorrelwick replay ${INPUT} failed (exit ${rc}):\n${errors}")
endif()
file(READ "${EXPECTED}" expected)
if(actual STREQUAL expected)
  return()
endif()
# Walk both texts a line at a time (not as CMake lists: the brackets and semicolons of JSON would
# confuse list splitting). take_line(text_var line_var end_marker) moves the first line of the
# text into the line variable, or the marker when the text has no line left.
macro(take_line text_var line_var end_marker)
  string(FIND "${${text_var}}" "\n" _at)
  if(_at EQUAL -1)
    set(${line_var} "${end_marker}")
  else()
    string(SUBSTRING "${${text_var}}" 0 ${_at} ${line_var})
    math(EXPR _at "${_at} + 1")
    string(SUBSTRING "${${text_var}}" ${_at} -1 ${text_var})
  endif()
endmacro()
set(line 0)
set(rest_a "${actual}")
set(rest_e "${expected}")
while(TRUE)
  math(EXPR line "${line} + 1")
  take_line(rest_a a "<end of output>")
  take_line(rest_e e "<end of file>")
  if(NOT a STREQUAL e)
    break()
  endif()
endwhile()
message(FATAL_ERROR "replay of ${INPUT} differs from ${EXPECTED} at output line ${line}:\n"
  "- expected: ${e}\n+ actual:   ${a}\n"
  "If the change is intended, regenerate with\n"
  "  scripts/regenerate-replay-golden.sh ${EXE}\nand review the diff.")
