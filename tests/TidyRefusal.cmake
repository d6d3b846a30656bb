cmake_minimum_required(VERSION 3.25)
# Runs scripts/tidy.sh on the fixture tree with a compilation database of the files named:
# the run must fail, name the file or program at fault, and say why.
#
#   cmake -DSCRIPT=<tidy.sh> -DTREE=<fixture tree> -DWORK_DIR=<scratch> -DCOMPILER=<c++>
#         -DCOMPILED=<file,file under src/> -DNAMED=<text> -DEXPECTED=<text>
#         [-DRUN_CLANG_TIDY=<program>] -P TidyRefusal.cmake
foreach(var SCRIPT TREE WORK_DIR COMPILER COMPILED NAMED EXPECTED)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
string(REPLACE "," ";" compiled "${COMPILED}")
set(entries "")
foreach(name ${compiled})
  string(APPEND entries "${separator}\n  {\"directory\": \"${WORK_DIR}\", \"command\": "
    "\"${COMPILER} -std=c++20 -o ${name}.o -c ${TREE}/src/${name}\", \"file\": \"${TREE}/src/${name}\"}")
  set(separator ",")
endforeach()
file(WRITE ${WORK_DIR}/compile_commands.json "[${entries}\n]\n")

set(environment "")
if(DEFINED RUN_CLANG_TIDY)
  set(environment RUN_CLANG_TIDY=${RUN_CLANG_TIDY})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} bash ${SCRIPT} ${WORK_DIR} ${TREE}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE_RECURSE ${WORK_DIR})
string(FIND "${out}" "${NAMED}" named)
string(FIND "${out}" "${EXPECTED}" said)
if(result EQUAL 0 OR named EQUAL -1 OR said EQUAL -1)
  message(FATAL_ERROR "Expected a failure naming \"${NAMED}\" with \"${EXPECTED}\"; "
    "the run ended with ${result}:\n${out}")
endif()
message(STATUS "Refused: ${NAMED} (${EXPECTED})")
