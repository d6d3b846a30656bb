cmake_minimum_required(VERSION 3.25)
# Fails when a source folder includes a header of a folder it may not use.
#
#   cmake -DSOURCE_DIR=<src folder> -P CheckLayers.cmake
#
# Each include of our own names its folder, so the folder of the included header is its
# layer. The layers, lowest first:
#   document <- model                        the file and the channel model (no Qt)
#   net <- publish, util                     the network engine (no Qt), publishing a file
#                                            over it, and the small helpers beside the model
#   ui/common                                what the window and its features share
#   ui/captions                              captions that can be read: their contrast, and
#                                            colours suggested from a picture
#   ui/<feature>                             one folder per feature of the window; a feature
#                                            uses no other feature but those it is built on
#                                            (named below)
#   ui                                       the main window, which puts the features together
#   app                                      start-up
set(ui_features ui/history ui/preview ui/checkall ui/recovery ui/addimages ui/addpictures ui/publish ui/help)

set(allowed_document document)
set(allowed_model document model)
set(allowed_net net)
set(allowed_publish net publish)
set(allowed_util net util)
set(below_ui model net util)
set(allowed_ui/common ${below_ui} ui/common)
set(allowed_ui/captions ${below_ui} ui/common ui/captions)
foreach(feature ${ui_features})
  set(allowed_${feature} ${below_ui} ui/common ui/captions ${feature})
endforeach()
# Publishing's window side drives the publish job.
list(APPEND allowed_ui/publish publish)
# Add Pictures is built on two features: it is Add Images with an upload in front, to the
# server of the file's Publish settings.
list(APPEND allowed_ui/addpictures publish ui/addimages ui/publish)
set(allowed_ui ${below_ui} publish ui/common ui/captions ${ui_features} ui)
set(layers document model net publish util ui/common ui/captions ${ui_features} ui app)
set(allowed_app ${layers})
# The document headers that other layers may include: the store and its failures. The rest
# are the document layer's own.
set(exported_document dGlobal.h DocumentError.h)

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# Our own header names, so that one included in angle brackets is checked as well: it is
# found through the same include root and crosses a layer the same way.
file(GLOB_RECURSE own_headers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h)
set(own_header_names "")
foreach(header ${own_headers})
  get_filename_component(name "${header}" NAME)
  list(APPEND own_header_names "${name}")
endforeach()

set(violations "")
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
foreach(where ${sources})
  get_filename_component(layer "${where}" DIRECTORY)
  if(NOT layer IN_LIST layers)
    # A folder the check does not know has no rules: refuse it, so that a new folder is
    # given its place before it holds code.
    string(APPEND violations "  ${where}: the folder ${layer}/ has no place among the layers\n")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${where} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" header "${line}")
    get_filename_component(folder "${header}" DIRECTORY)
    get_filename_component(name "${header}" NAME)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<")
      # A system or library header, unless it names one of ours.
      if(NOT folder IN_LIST layers AND NOT (folder STREQUAL "" AND name IN_LIST own_header_names))
        continue()
      endif()
    endif()
    if(folder STREQUAL "")
      # Only the window's generated form header is found without a folder.
      if(NOT header MATCHES "^ui_[A-Za-z]+\\.h$")
        string(APPEND violations "  ${where}: \"${header}\" names no folder\n")
      endif()
    elseif(NOT folder IN_LIST layers)
      string(REGEX MATCH "^([^/]+)/" top "${header}")
      if(CMAKE_MATCH_1 IN_LIST layers OR CMAKE_MATCH_1 STREQUAL "ui")
        string(APPEND violations "  ${where}: \"${header}\" is in no known folder\n")
      endif()
    elseif(NOT folder IN_LIST allowed_${layer})
      string(APPEND violations "  ${where}: ${layer}/ may not include \"${header}\"\n")
    elseif(DEFINED exported_${folder} AND NOT folder STREQUAL layer)
      if(NOT name IN_LIST exported_${folder})
        string(APPEND violations "  ${where}: \"${header}\" is private to ${folder}/\n")
      endif()
    endif()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Include lines cross the layers:\n${violations}")
endif()
message(STATUS "Include lines keep to the layers")
