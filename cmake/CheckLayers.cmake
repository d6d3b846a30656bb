cmake_minimum_required(VERSION 3.25)
# Fails when a source folder includes a header of a layer it may not use.
#
#   cmake -DSOURCE_DIR=<src folder> -P CheckLayers.cmake
#
# The layers, lowest first: document <- model <- ui <- app, with util beside the model
# (used by ui and app), the network engine net under util, and publish on net (used by ui
# and app). Each include of our own names its folder, so the folder of the included header
# is its layer.
set(allowed_document document)
set(allowed_model document model)
set(allowed_net net)
set(allowed_util net util)
set(allowed_publish net publish)
set(allowed_ui model net util publish ui)
set(allowed_app document model net util publish ui app)
set(layers document model net util publish ui app)
# The document headers that other layers may include: the store and its failures. The rest
# are the document layer's own.
set(exported_document dGlobal.h DocumentError.h)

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
foreach(layer ${layers})
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" header "${line}")
      string(REGEX MATCH "^([^/]+)/" folder "${header}")
      set(folder "${CMAKE_MATCH_1}")
      file(RELATIVE_PATH where ${SOURCE_DIR} ${source})
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<")
        # A system or library header, unless it names one of ours.
        get_filename_component(name "${header}" NAME)
        if(NOT folder IN_LIST layers AND NOT (folder STREQUAL "" AND name IN_LIST own_header_names))
          continue()
        endif()
      endif()
      if(folder STREQUAL "")
        # Only the window's generated form header is found without a folder.
        if(NOT header MATCHES "^ui_[A-Za-z]+\\.h$")
          string(APPEND violations "  ${where}: \"${header}\" names no folder\n")
        endif()
      elseif(folder IN_LIST layers AND NOT folder IN_LIST allowed_${layer})
        string(APPEND violations "  ${where}: ${layer}/ may not include \"${header}\"\n")
      elseif(DEFINED exported_${folder} AND NOT folder STREQUAL layer)
        get_filename_component(name "${header}" NAME)
        if(NOT name IN_LIST exported_${folder})
          string(APPEND violations "  ${where}: \"${header}\" is private to ${folder}/\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Include lines cross the layers:\n${violations}")
endif()
message(STATUS "Include lines keep to the layers")
