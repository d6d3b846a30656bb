# Installs the build tree into a scratch prefix and checks that the desktop sees a
# whole application there: the program, a desktop entry whose Exec and Icon name
# installed files and which opens channel control files, the icon in every hicolor size,
# metadata that launches the entry, the MIME description of channel control files, and the
# installed documents with every picture they show.
#
#   cmake -DBUILD_DIR=... -DSTAGE_DIR=... -DAPP_ID=... -DEXECUTABLE=... -DMIME_TYPE=...
#         -DDOC_DIR=<share/doc/...> -P check-install.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var IN ITEMS BUILD_DIR STAGE_DIR APP_ID EXECUTABLE MIME_TYPE DOC_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not given")
  endif()
endforeach()

file(REMOVE_RECURSE "${STAGE_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${STAGE_DIR}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

set(failures "")
macro(expect_file path)
  if(NOT EXISTS "${STAGE_DIR}/${path}")
    list(APPEND failures "missing: ${path}")
  endif()
endmacro()

set(share "${STAGE_DIR}/share")
set(desktop "share/applications/${APP_ID}.desktop")
set(metainfo "share/metainfo/${APP_ID}.metainfo.xml")
set(mime "share/mime/packages/${APP_ID}.xml")
expect_file("bin/${EXECUTABLE}")
expect_file("${desktop}")
expect_file("${metainfo}")
expect_file("${mime}")
expect_file("share/icons/hicolor/scalable/apps/${APP_ID}.svg")
foreach(size IN ITEMS 16 32 48 64 128 256)
  set(icon "share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png")
  expect_file("${icon}")
  if(EXISTS "${STAGE_DIR}/${icon}")
    # Width and height are the big-endian words at bytes 16 and 20 of a PNG.
    file(READ "${STAGE_DIR}/${icon}" header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 32 8 width_hex)
    string(SUBSTRING "${header}" 40 8 height_hex)
    math(EXPR width "0x${width_hex}")
    math(EXPR height "0x${height_hex}")
    if(NOT width EQUAL size OR NOT height EQUAL size)
      list(APPEND failures "${icon} is ${width}x${height}")
    endif()
  endif()
endforeach()

if(EXISTS "${STAGE_DIR}/${desktop}")
  file(STRINGS "${STAGE_DIR}/${desktop}" entry)
  # %f: a file manager hands over the one file the user opened.
  # TryExec names a program, never a command line: GIO drops an entry whose TryExec it cannot
  # find on PATH, and desktop-file-validate does not notice.
  foreach(key_value IN ITEMS "Name=Nimra Channel Administrator" "Exec=${EXECUTABLE} %f"
                             "TryExec=${EXECUTABLE}" "Icon=${APP_ID}" "Type=Application")
    if(NOT key_value IN_LIST entry)
      list(APPEND failures "${desktop} lacks the line ${key_value}")
    endif()
  endforeach()
  # Read whole: the line's ";" would split it as a CMake list.
  file(READ "${STAGE_DIR}/${desktop}" entry_text)
  string(FIND "${entry_text}" "\nMimeType=${MIME_TYPE};\n" at)
  if(at EQUAL -1)
    list(APPEND failures "${desktop} lacks the line MimeType=${MIME_TYPE};")
  endif()
endif()
if(EXISTS "${STAGE_DIR}/${metainfo}")
  file(READ "${STAGE_DIR}/${metainfo}" meta)
  foreach(needle IN ITEMS "<id>${APP_ID}</id>"
                          "<launchable type=\"desktop-id\">${APP_ID}.desktop</launchable>"
                          "<name>Nimra Channel Administrator</name>")
    string(FIND "${meta}" "${needle}" at)
    if(at EQUAL -1)
      list(APPEND failures "${metainfo} lacks ${needle}")
    endif()
  endforeach()
  if(meta MATCHES "@[A-Z_]+@")
    list(APPEND failures "${metainfo} holds an unreplaced ${CMAKE_MATCH_0}")
  endif()
endif()

if(EXISTS "${STAGE_DIR}/${mime}")
  file(READ "${STAGE_DIR}/${mime}" types)
  foreach(needle IN ITEMS "<mime-type type=\"${MIME_TYPE}\">"
                          "<sub-class-of type=\"application/xml\"/>"
                          "<root-XML namespaceURI=\"\" localName=\"provider\"/>")
    string(FIND "${types}" "${needle}" at)
    if(at EQUAL -1)
      list(APPEND failures "${mime} lacks ${needle}")
    endif()
  endforeach()
  # A glob as heavy as application/xml's (50) would make every .xml file ours wherever the
  # contents do not decide; a lighter one only brings the contents into play.
  string(REGEX MATCHALL "<glob [^>]*>" globs "${types}")
  foreach(glob IN LISTS globs)
    if(NOT glob MATCHES "weight=\"([0-9]+)\"" OR NOT CMAKE_MATCH_1 LESS 50)
      list(APPEND failures "${mime}: ${glob} weighs as much as application/xml's *.xml")
    endif()
  endforeach()
endif()

# Every picture an installed document shows is installed with it: Markdown images and HTML
# <img>, relative to the document; addresses on the web are not ours to check.
file(GLOB_RECURSE documents "${STAGE_DIR}/${DOC_DIR}/*.md" "${STAGE_DIR}/${DOC_DIR}/*.html")
if(NOT documents)
  list(APPEND failures "no document under ${DOC_DIR}")
endif()
foreach(document IN LISTS documents)
  file(READ "${document}" text)
  string(REGEX MATCHALL "!\\[[^]]*\\]\\([^)]+\\)|<img [^>]*src=\"[^\"]+\"" pictures "${text}")
  get_filename_component(folder "${document}" DIRECTORY)
  file(RELATIVE_PATH shown_in "${STAGE_DIR}" "${document}")
  foreach(picture IN LISTS pictures)
    string(REGEX MATCH "\\]\\(([^) ]+)|src=\"([^\"]+)\"" target "${picture}")
    set(target "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
    if(NOT target MATCHES "^[a-z]+:" AND NOT EXISTS "${folder}/${target}")
      list(APPEND failures "${shown_in} shows ${target}, which is not installed")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "The installed tree is incomplete:\n  ${text}")
endif()
message(STATUS "Installed tree in ${STAGE_DIR} is complete")
