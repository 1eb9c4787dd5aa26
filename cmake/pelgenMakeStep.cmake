# SPDX-License-Identifier: MIT
# The build step of pelgen_make_palette, run by CMake as a script:
#
#   cmake -D PELGEN_MADE=<name> -P pelgenMakeStep.cmake -- <pelgen-palette>... make ... <out.gpl>
#
# Runs the command after "--" (pelgen-palette, under an emulator in some
# cross builds) and keeps the build log as quiet as pelgen-run keeps it for
# a picture: on success, only the lines of the form "<name>: warning:
# <what>", each as it is; the line that make prints for every picture stays
# out. On failure the log says so, naming the palette, and shows the
# command's text line for line; an earlier build's palette is removed, so
# that the step fails through the command that follows it in the rule
# (cmake -E compare_files of the palette with itself, which says nothing)
# and the next build tries again. A script cannot end with a status of its
# own here without CMake's error heading, which would wrap the text.
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/pelgenPrintable.cmake")

set(command "")
set(after FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after TRUE)
  endif()
endforeach()
list(GET command -1 output)

# Both streams in one, in the order the command wrote them.
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
set(log "")
set(failed TRUE)
if(status STREQUAL "0")
  set(failed FALSE)
elseif(status MATCHES "^[0-9]+$")
  set(log "pelgen_make_palette: error: the palette ${PELGEN_MADE} was not made (pelgen-palette make exited with status ${status}):\n")
else()
  _pelgen_printable("${status}" status)
  set(log "pelgen_make_palette: error: the palette ${PELGEN_MADE} was not made (pelgen-palette make: ${status}):\n")
endif()
_pelgen_tool_lines("${said}" ${failed} lines)
string(APPEND log "${lines}")
if(NOT log STREQUAL "")
  # NOTICE: standard error, as it is, with no heading and no wrapping.
  string(REGEX REPLACE "\n$" "" log "${log}")
  message(NOTICE "${log}")
endif()
if(failed AND EXISTS "${output}" AND NOT IS_DIRECTORY "${output}")
  file(REMOVE "${output}")
endif()
