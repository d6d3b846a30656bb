# Packs the build tree into the Debian package and checks, without installing it, that
# installing it registers channel control files with the desktop: the MIME description and
# the desktop entry are in the package, and its triggers make dpkg rebuild the MIME and
# desktop-entry caches. It also recommends what the preview needs to read the picture formats
# the user guide names (WebP comes with Qt's image-format plugins).
#
#   cmake -DBUILD_DIR=... -DAPP_ID=... -DMIME_TYPE=... -P check-deb.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var IN ITEMS BUILD_DIR APP_ID MIME_TYPE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not given")
  endif()
endforeach()
find_program(dpkg_deb dpkg-deb REQUIRED)
get_filename_component(cmake_bin "${CMAKE_COMMAND}" DIRECTORY)
find_program(cpack cpack HINTS "${cmake_bin}" REQUIRED)

file(GLOB old "${BUILD_DIR}/packages/*.deb")
if(old)
  file(REMOVE ${old})
endif()
execute_process(COMMAND "${cpack}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake"
                WORKING_DIRECTORY "${BUILD_DIR}" RESULT_VARIABLE rc OUTPUT_VARIABLE log
                ERROR_VARIABLE log)
file(GLOB debs "${BUILD_DIR}/packages/*.deb")
if(NOT rc EQUAL 0 OR NOT debs)
  message(FATAL_ERROR "cpack made no package (${rc}):\n${log}")
endif()
list(GET debs 0 deb)

set(failures "")
execute_process(COMMAND "${dpkg_deb}" --contents "${deb}" OUTPUT_VARIABLE contents)
foreach(path IN ITEMS "./usr/share/mime/packages/${APP_ID}.xml"
                      "./usr/share/applications/${APP_ID}.desktop")
  string(FIND "${contents}" "${path}" at)
  if(at EQUAL -1)
    list(APPEND failures "the package lacks ${path}")
  endif()
endforeach()

execute_process(COMMAND "${dpkg_deb}" --info "${deb}" triggers OUTPUT_VARIABLE triggers
                RESULT_VARIABLE rc)
foreach(line IN ITEMS "activate-noawait /usr/share/mime/packages"
                      "activate-noawait /usr/share/applications")
  string(FIND "${triggers}" "${line}" at)
  if(NOT rc EQUAL 0 OR at EQUAL -1)
    list(APPEND failures "the package's triggers lack '${line}'")
  endif()
endforeach()

execute_process(COMMAND "${dpkg_deb}" --field "${deb}" Recommends OUTPUT_VARIABLE recommends)
string(FIND "${recommends}" "qt6-image-formats-plugins" at)
if(at EQUAL -1)
  list(APPEND failures "the package does not recommend qt6-image-formats-plugins (WebP pictures)")
endif()

file(REMOVE "${deb}")
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "The package falls short:\n  ${text}")
endif()
message(STATUS "${deb} registers ${MIME_TYPE}")
