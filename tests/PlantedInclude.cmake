cmake_minimum_required(VERSION 3.25)
# Plants one include line into a copy of the real source tree and runs the layer check on
# the copy: the check must fail and name the planted line.
#
#   cmake -DSOURCE_DIR=<src> -DWORK_DIR=<scratch> -DCHECK=<CheckLayers.cmake>
#         -DFILE=<file under src> -DHEADER=<included header> -P PlantedInclude.cmake
foreach(var SOURCE_DIR WORK_DIR CHECK FILE HEADER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
file(COPY ${SOURCE_DIR}/ DESTINATION ${WORK_DIR})
# The unplanted copy passes: what fails below is the planted line and nothing else.
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR} -P ${CHECK}
  RESULT_VARIABLE clean_result OUTPUT_VARIABLE clean_out ERROR_VARIABLE clean_out)
if(NOT clean_result EQUAL 0)
  message(FATAL_ERROR "The copy fails before anything is planted:\n${clean_out}")
endif()

file(APPEND ${WORK_DIR}/${FILE} "#include \"${HEADER}\"\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR} -P ${CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE_RECURSE ${WORK_DIR})
string(FIND "${out}" "${FILE}: " named)
if(result EQUAL 0 OR named EQUAL -1)
  message(FATAL_ERROR "The include of \"${HEADER}\" planted in ${FILE} passed the check:\n${out}")
endif()
message(STATUS "Refused: ${FILE} including \"${HEADER}\"")
