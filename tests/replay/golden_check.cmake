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
# confuse list splitting).
set(line 0)
set(a "")
set(e "")
set(rest_a "${actual}")
set(rest_e "${expected}")
while(TRUE)
  math(EXPR line "${line} + 1")
  string(FIND "${rest_a}" "\n" ia)
  string(FIND "${rest_e}" "\n" ie)
  if(ia EQUAL -1)
    set(a "<end of output>")
  else()
    string(SUBSTRING "${rest_a}" 0 ${ia} a)
    math(EXPR ia "${ia} + 1")
    string(SUBSTRING "${rest_a}" ${ia} -1 rest_a)
  endif()
  if(ie EQUAL -1)
    set(e "<end of file>")
  else()
    string(SUBSTRING "${rest_e}" 0 ${ie} e)
    math(EXPR ie "${ie} + 1")
    string(SUBSTRING "${rest_e}" ${ie} -1 rest_e)
  endif()
  if(NOT a STREQUAL e)
    break()
  endif()
endwhile()
message(FATAL_ERROR "replay of ${INPUT} differs from ${EXPECTED} at output line ${line}:\n"
  "- expected: ${e}\n+ actual:   ${a}\n"
  "If the change is intended, regenerate with\n"
  "  scripts/regenerate-replay-golden.sh ${EXE}\nand review the diff.")
