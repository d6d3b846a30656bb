# Installs the build tree into a scratch prefix, builds the MIME and desktop databases there and
# asks xdg-mime, with XDG_DATA_HOME and XDG_DATA_DIRS pointing at the scratch tree (the system's
# own MIME definitions are read, never written), which type each sample file has and which
# application opens channel control files. The desktop entry's MimeType must name the type that
# xdg-mime finds for a channel control file, and no other XML file may be claimed.
#
#   cmake -DBUILD_DIR=... -DSTAGE_DIR=... -DAPP_ID=... -DMIME_TYPE=... -DSAMPLES_DIR=...
#         -P check-mime.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var IN ITEMS BUILD_DIR STAGE_DIR APP_ID MIME_TYPE SAMPLES_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not given")
  endif()
endforeach()
foreach(tool IN ITEMS xdg-mime update-mime-database update-desktop-database)
  string(MAKE_C_IDENTIFIER "${tool}" var)
  find_program(${var} ${tool} REQUIRED)
endforeach()

file(REMOVE_RECURSE "${STAGE_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${STAGE_DIR}/prefix"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
set(share "${STAGE_DIR}/prefix/share")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "XDG_DATA_DIRS=${share}:/usr/share"
                        "${update_mime_database}" "${share}/mime" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "update-mime-database refused ${share}/mime: ${rc}")
endif()
execute_process(COMMAND "${update_desktop_database}" "${share}/applications" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "update-desktop-database refused ${share}/applications: ${rc}")
endif()

# xdg-mime picks its method from the desktop session; outside one it reads the shared MIME
# database, which is the method under test here.
set(scratch_env
    "${CMAKE_COMMAND}" -E env
    "XDG_DATA_HOME=${STAGE_DIR}/home"
    "XDG_DATA_DIRS=${share}:/usr/share"
    "XDG_CONFIG_HOME=${STAGE_DIR}/config"
    "XDG_CONFIG_DIRS=${STAGE_DIR}/config"
    --unset=XDG_CURRENT_DESKTOP --unset=DESKTOP_SESSION --unset=KDE_FULL_SESSION
    --unset=KDE_SESSION_VERSION --unset=GNOME_DESKTOP_SESSION_ID --unset=MATE_DESKTOP_SESSION_ID
    --unset=DISPLAY --unset=WAYLAND_DISPLAY)
file(MAKE_DIRECTORY "${STAGE_DIR}/home" "${STAGE_DIR}/config")

set(failures "")

# Sample file, then the type xdg-mime must report for it.
set(samples
    channel.xml "${MIME_TYPE}"
    channel_one_line.xml "${MIME_TYPE}"
    channel_no_declaration.xml "${MIME_TYPE}"
    other_root.xml application/xml
    provider_inside.xml application/xml
    providers_root.xml application/xml)
list(LENGTH samples count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET samples ${i} sample)
  list(GET samples ${j} expected)
  execute_process(COMMAND ${scratch_env} "${xdg_mime}" query filetype "${SAMPLES_DIR}/${sample}"
                  OUTPUT_VARIABLE found ERROR_VARIABLE errors RESULT_VARIABLE rc
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0 OR NOT found STREQUAL expected)
    list(APPEND failures "${sample}: xdg-mime says '${found}' (${rc}) ${errors}, expected '${expected}'")
  endif()
endforeach()

set(desktop "${share}/applications/${APP_ID}.desktop")
# Read whole: the line's ";" would split it as a CMake list.
file(READ "${desktop}" entry)
string(REGEX MATCH "\nMimeType=[^\n]*" mime_line "${entry}")
string(STRIP "${mime_line}" mime_line)
if(NOT mime_line STREQUAL "MimeType=${MIME_TYPE};")
  list(APPEND failures "${desktop} lists '${mime_line}', expected 'MimeType=${MIME_TYPE};'")
endif()

execute_process(COMMAND ${scratch_env} "${xdg_mime}" query default "${MIME_TYPE}"
                OUTPUT_VARIABLE handler RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT handler STREQUAL "${APP_ID}.desktop")
  list(APPEND failures "xdg-mime opens ${MIME_TYPE} with '${handler}' (${rc}), expected ${APP_ID}.desktop")
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "The desktop does not see channel control files as ours:\n  ${text}")
endif()
message(STATUS "xdg-mime recognises channel control files in ${STAGE_DIR}")
