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

# One line of the command's text as the log shows it: control characters
# and bytes that are not UTF-8 as '?', tabs kept.
function(_pelgen_log_line line out)
  set(shown "")
  while(TRUE)
    string(FIND "${line}" "\t" tab)
    if(tab EQUAL -1)
      break()
    endif()
    string(SUBSTRING "${line}" 0 ${tab} piece)
    _pelgen_printable("${piece}" piece)
    string(APPEND shown "${piece}\t")
    math(EXPR tab "${tab} + 1")
    string(SUBSTRING "${line}" ${tab} -1 line)
  endwhile()
  _pelgen_printable("${line}" line)
  set(${out} "${shown}${line}" PARENT_SCOPE)
endfunction()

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
# Line by line, not as a CMake list: the text has ';' in it.
while(NOT said STREQUAL "")
  string(FIND "${said}" "\n" end)
  if(end EQUAL -1)
    set(line "${said}")
    set(said "")
  else()
    string(SUBSTRING "${said}" 0 ${end} line)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${said}" ${end} -1 said)
  endif()
  string(REGEX REPLACE "\r$" "" line "${line}")
  _pelgen_log_line("${line}" line)
  if(failed)
    string(APPEND log "  ${line}\n")
  elseif(line MATCHES ": warning: .")
    string(APPEND log "${line}\n")
  endif()
endwhile()
if(NOT log STREQUAL "")
  # NOTICE: standard error, as it is, with no heading and no wrapping.
  string(REGEX REPLACE "\n$" "" log "${log}")
  message(NOTICE "${log}")
endif()
if(failed AND EXISTS "${output}" AND NOT IS_DIRECTORY "${output}")
  file(REMOVE "${output}")
endif()
