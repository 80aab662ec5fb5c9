# cmake -DSOURCE_DIR=... -DOUTPUT_DIR=.../include/velane -DROOTS="a/B.h;..." -DFORWARD="a/B.h;..." -P StageHeaders.cmake
#
# Copies the root headers and every project header they include, directly or not,
# to OUTPUT_DIR/<folder>/, each #include "folder/Name.h" written as
# #include <velane/folder/Name.h>, so that hosts see one include root. The C
# interface's header (capi/velane.h) goes to the top as <velane/velane.h>; each
# header of FORWARD gets a forwarding header <velane/Name.h>. Files are rewritten
# only when their content changes, and files no longer public are removed.
cmake_minimum_required(VERSION 3.25)

foreach(var SOURCE_DIR OUTPUT_DIR ROOTS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "StageHeaders.cmake: ${var} is not set")
  endif()
endforeach()

# The staged path of a source header.
function(staged_path header out)
  if(header STREQUAL "capi/velane.h")
    set(${out} velane.h PARENT_SCOPE)
  else()
    set(${out} ${header} PARENT_SCOPE)
  endif()
endfunction()

set(pending ${ROOTS})
set(public)
while(pending)
  list(POP_FRONT pending header)
  if(header IN_LIST public)
    continue()
  endif()
  if(NOT EXISTS ${SOURCE_DIR}/${header})
    message(FATAL_ERROR "StageHeaders.cmake: ${header} is included by a public header but is not in the tree")
  endif()
  list(APPEND public ${header})
  file(STRINGS ${SOURCE_DIR}/${header} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
    list(APPEND pending ${included})
  endforeach()
endwhile()

function(write_if_changed path content)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${path} "${content}")
endfunction()

set(written)
foreach(header IN LISTS public)
  file(READ ${SOURCE_DIR}/${header} text)
  # Every quoted include of a project header; capi/velane.h's own place is at the top.
  string(REGEX REPLACE "#([ \t]*)include([ \t]*)\"capi/velane.h\"" "#\\1include\\2<velane/velane.h>" text "${text}")
  string(REGEX REPLACE "#([ \t]*)include([ \t]*)\"([^\"]+)\"" "#\\1include\\2<velane/\\3>" text "${text}")
  staged_path(${header} target)
  write_if_changed(${OUTPUT_DIR}/${target} "${text}")
  list(APPEND written ${target})
endforeach()

foreach(header IN LISTS FORWARD)
  get_filename_component(name ${header} NAME)
  write_if_changed(${OUTPUT_DIR}/${name}
    "// Forwards to <velane/${header}>, so that hosts may include <velane/${name}>.\n#pragma once\n\n#include <velane/${header}>\n")
  list(APPEND written ${name})
endforeach()

file(GLOB_RECURSE present RELATIVE ${OUTPUT_DIR} ${OUTPUT_DIR}/*)
foreach(file IN LISTS present)
  if(NOT file IN_LIST written)
    file(REMOVE ${OUTPUT_DIR}/${file})
  endif()
endforeach()
