# Installs the build tree into a scratch prefix, builds the MIME and desktop databases there and
# asks xdg-mime and GIO (the `gio` tool: what GNOME's file manager and menus use), with
# XDG_DATA_HOME and XDG_DATA_DIRS pointing at the scratch tree (the system's own MIME definitions
# are read, never written) and the installed program first on PATH, which type each sample file
# has and which application opens channel control files. The desktop entry's MimeType must name
# the type both find for a channel control file, GIO must accept the entry (it drops an entry
# whose TryExec names no program), and no other XML file may be claimed.
#
#   cmake -DBUILD_DIR=... -DSTAGE_DIR=... -DAPP_ID=... -DMIME_TYPE=... -DSAMPLES_DIR=...
#         -P check-mime.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var IN ITEMS BUILD_DIR STAGE_DIR APP_ID MIME_TYPE SAMPLES_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not given")
  endif()
endforeach()
foreach(tool IN ITEMS xdg-mime gio update-mime-database update-desktop-database)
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
    "PATH=${STAGE_DIR}/prefix/bin:$ENV{PATH}"
    LC_ALL=C
    --unset=XDG_CURRENT_DESKTOP --unset=DESKTOP_SESSION --unset=KDE_FULL_SESSION
    --unset=KDE_SESSION_VERSION --unset=GNOME_DESKTOP_SESSION_ID --unset=MATE_DESKTOP_SESSION_ID
    --unset=DISPLAY --unset=WAYLAND_DISPLAY)
file(MAKE_DIRECTORY "${STAGE_DIR}/home" "${STAGE_DIR}/config")

set(failures "")

# Sample file, then the type xdg-mime and GIO must report for it. GIO takes the type of a name that
# only one glob matches without looking inside: the "*.xml" names are the case that matters; a
# name without extension is sniffed by both.
file(COPY_FILE "${SAMPLES_DIR}/channel.xml" "${STAGE_DIR}/channel-without-extension")
set(samples
    channel.xml "${MIME_TYPE}"
    channel_one_line.xml "${MIME_TYPE}"
    channel_no_declaration.xml "${MIME_TYPE}"
    channel_declaration_crlf.xml "${MIME_TYPE}"
    "${STAGE_DIR}/channel-without-extension" "${MIME_TYPE}"
    other_root.xml application/xml
    provider_inside.xml application/xml
    provider_line_start.xml application/xml
    providers_root.xml application/xml
    not_xml.xml application/xml)
list(LENGTH samples count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET samples ${i} sample)
  list(GET samples ${j} expected)
  get_filename_component(path "${sample}" ABSOLUTE BASE_DIR "${SAMPLES_DIR}")
  execute_process(COMMAND ${scratch_env} "${xdg_mime}" query filetype "${path}"
                  OUTPUT_VARIABLE found ERROR_VARIABLE errors RESULT_VARIABLE rc
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0 OR NOT found STREQUAL expected)
    list(APPEND failures "${sample}: xdg-mime says '${found}' (${rc}) ${errors}, expected '${expected}'")
  endif()
  execute_process(COMMAND ${scratch_env} "${gio}" info -a standard::content-type "${path}"
                  OUTPUT_VARIABLE info ERROR_VARIABLE errors RESULT_VARIABLE rc)
  string(REGEX MATCH "standard::content-type: ([^\n]*)" line "${info}")
  if(NOT rc EQUAL 0 OR NOT CMAKE_MATCH_1 STREQUAL expected)
    list(APPEND failures "${sample}: GIO says '${CMAKE_MATCH_1}' (${rc}) ${errors}, expected '${expected}'")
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
execute_process(COMMAND ${scratch_env} "${gio}" mime "${MIME_TYPE}"
                OUTPUT_VARIABLE handlers ERROR_VARIABLE errors RESULT_VARIABLE rc)
string(REGEX MATCH "Default application for [^\n]*: ([^\n]*)" line "${handlers}")
if(NOT CMAKE_MATCH_1 STREQUAL "${APP_ID}.desktop")
  list(APPEND failures "GIO opens ${MIME_TYPE} with '${CMAKE_MATCH_1}' (${rc}) ${errors}, expected ${APP_ID}.desktop")
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "The desktop does not see channel control files as ours:\n  ${text}")
endif()
message(STATUS "xdg-mime and GIO recognise channel control files in ${STAGE_DIR}")
