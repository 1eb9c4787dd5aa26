# SPDX-License-Identifier: MIT
# The build step of pelgen_add_bitmap for a sheet or an animation (SHEET,
# FRAMES), run by CMake as a script:
#
#   cmake -D PELGEN_ROOT=<root> -D PELGEN_SOURCE=<picture> -D PELGEN_TARGET=<target>
#         -D PELGEN_STAGING=<folder> -D PELGEN_OUTPUT=<root>.frames.c -D PELGEN_HEADER=<root>_frames.h
#         -D PELGEN_RUNNER=<n> -D PELGEN_PICTURE_ROOTS=<roots> -D PELGEN_PICTURES=<pictures>
#         -D PELGEN_FRAMES_ROOTS=<roots> -D PELGEN_FRAMES_SOURCES=<pictures>
#         -P pelgenFramesStep.cmake -- <pelgen-run>... <pelgen> <pelgen-palette>... prepare --frames ...
#
# After "--", the first n arguments run pelgen (pelgen-run, under an
# emulator in some cross builds, then pelgen), the rest is the command that
# writes the frames into the staging folder: <root>_<n>.bmp for every frame
# unlike every earlier one, <root>_frames.h and <root>_frames.c (the frame
# tables). The staging folder is emptied first, so no frame of an earlier
# build is taken for one of this build's.
#
# pelgen then converts each frame in the staging folder, through pelgen-run
# with bare file names (pelgen names its identifiers after the output:
# PX_<root>_<n>), and the C file the program compiles is each frame's C as
# pelgen wrote it, in the order of the numbers, then the tables. It holds
# every frame, so the build knows it when configuring however many frames
# there are. The header goes where pelgen_bitmaps.h includes it from, and
# only when its bytes changed: a picture drawn anew, frame for frame, then
# recompiles the C file alone.
#
# A table or a frame that would take a name another picture of the target
# has (PX_walk_3 of the picture walk-3.png, which the frames' number could
# not be known for when configuring) is refused here, naming both; the other
# pictures come from the target's properties when the build is generated,
# so a call after this one counts too.
#
# The log is as quiet as for one picture: nothing on success but the
# warnings (the prepare step's lines of the form "<name>: warning: <what>",
# and pelgen-run's own); on failure the picture named, how the command
# ended and its text line for line. A failed step leaves no C file, so the
# next build tries again, and fails through the command that follows it in
# the rule (cmake -E compare_files of the C file with itself, which says
# nothing): a script cannot end with a status of its own without CMake's
# error heading, which would wrap the text.
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/pelgenPrintable.cmake")

set(runner "")
set(prepare "")
set(after FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after)
    list(LENGTH runner taken)
    if(taken LESS PELGEN_RUNNER)
      list(APPEND runner "${CMAKE_ARGV${i}}")
    else()
      list(APPEND prepare "${CMAKE_ARGV${i}}")
    endif()
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after TRUE)
  endif()
endforeach()
list(POP_BACK runner pelgen)

_pelgen_printable("${PELGEN_SOURCE}" source)

# The log as the generator shows it: on standard error, as it is, with no
# heading and no wrapping.
function(_pelgen_say log)
  string(REGEX REPLACE "\n$" "" log "${log}")
  message(NOTICE "${log}")
endfunction()

# Ends the step as failed, saying what the variable `log` holds (a macro's
# argument would be read again as CMake code, names and all): whatever the
# step made so far is removed from where the program's build takes it.
macro(_pelgen_fail)
  _pelgen_say("${log}")
  file(REMOVE "${PELGEN_OUTPUT}.new")
  return()
endmacro()

file(REMOVE "${PELGEN_OUTPUT}")
file(REMOVE_RECURSE "${PELGEN_STAGING}")
file(MAKE_DIRECTORY "${PELGEN_STAGING}")

# Both streams in one, in the order the command wrote them.
execute_process(COMMAND ${prepare} RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
set(failed TRUE)
if(status STREQUAL "0")
  set(failed FALSE)
  set(log "")
elseif(status MATCHES "^[0-9]+$")
  set(log "${source}: error: pelgen-palette prepare --frames exited with status ${status}, so no frame was converted")
else()
  _pelgen_printable("${status}" status)
  set(log "${source}: error: pelgen-palette prepare --frames could not be run (${status}), so no frame was converted")
endif()
_pelgen_tool_lines("${said}" ${failed} lines)
if(failed AND NOT lines STREQUAL "")
  string(APPEND log ":\n")
endif()
string(APPEND log "${lines}")
if(failed)
  _pelgen_fail()
endif()
if(NOT log STREQUAL "")
  _pelgen_say("${log}")
endif()

# What the tool wrote: the tables, and a BMP for each frame that the header
# declares (read from the header, not from the folder, whose path may hold
# what a file pattern takes for one).
set(tables "${PELGEN_STAGING}/${PELGEN_ROOT}_frames")
set(header "")
if(EXISTS "${tables}.h" AND EXISTS "${tables}.c")
  file(READ "${tables}.h" header)
endif()
# The declarations alone: its comments name the source, whose path may hold
# anything; and without its ';'s, which would divide a CMake list.
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" code "${header}")
string(REPLACE ";" " " flat "${code}")
string(REGEX MATCHALL "extern const BitmapData PX_${PELGEN_ROOT}_[0-9]+ " frames "${flat}")
set(numbers "")
foreach(frame IN LISTS frames)
  string(REGEX REPLACE "^.*_([0-9]+) $" "\\1" number "${frame}")
  if(NOT EXISTS "${PELGEN_STAGING}/${PELGEN_ROOT}_${number}.bmp")
    set(numbers "")
    break()
  endif()
  list(APPEND numbers "${number}")
endforeach()
if(numbers STREQUAL "")
  string(CONCAT log "${source}: error: pelgen-palette prepare --frames succeeded but wrote no frames and tables "
    "into ${PELGEN_STAGING}")
  _pelgen_fail()
endif()
list(SORT numbers COMPARE NATURAL)

# Every name the header declares, against the target's other pictures: a
# frame's and a tag's only known now. (The frames' own tables against a
# picture's root are refused when configuring.)
string(REGEX MATCHALL "PX_[A-Za-z0-9_]+" declared "${flat}")
list(REMOVE_DUPLICATES declared)
foreach(name IN LISTS declared)
  string(SUBSTRING "${name}" 3 -1 name)
  set(other "")
  list(FIND PELGEN_PICTURE_ROOTS "${name}" at)
  if(NOT at EQUAL -1)
    list(GET PELGEN_PICTURES ${at} other)
    set(other "the picture ${other}")
  else()
    # Another sheet's or animation's tables.
    set(index 0)
    foreach(root IN LISTS PELGEN_FRAMES_ROOTS)
      if(NOT root STREQUAL PELGEN_ROOT)
        foreach(table frames frame_count durations)
          if(name STREQUAL "${root}_${table}")
            list(GET PELGEN_FRAMES_SOURCES ${index} other)
            set(other "the frames of ${other}")
          endif()
        endforeach()
      endif()
      math(EXPR index "${index} + 1")
    endforeach()
  endif()
  if(other STREQUAL "")
    continue()
  endif()
  if(name MATCHES "^${PELGEN_ROOT}_([0-9]+)$")
    set(what "frame ${CMAKE_MATCH_1}")
  elseif(name MATCHES "^${PELGEN_ROOT}_(.+)_frame(s|_count)$")
    set(what "the tag ${CMAKE_MATCH_1}")
  else()
    set(what "a table")
  endif()
  _pelgen_printable("${other}" other)
  string(CONCAT log "${source}: error: ${what} would make PX_${name}, which ${other} makes too in "
    "${PELGEN_TARGET}; give one of them a different NAME")
  _pelgen_fail()
endforeach()

# Each frame as one picture: pelgen-run keeps the log as it does for one,
# naming the user's picture and the frame.
set(text "")
foreach(number IN LISTS numbers)
  set(frame "${PELGEN_ROOT}_${number}")
  execute_process(COMMAND ${runner} --picture "${PELGEN_SOURCE} (frame ${number})" ${pelgen} "${frame}.bmp" "${frame}.c"
    WORKING_DIRECTORY "${PELGEN_STAGING}" RESULT_VARIABLE status)
  if(NOT status STREQUAL "0")
    # pelgen-run said why; a runner that could not start said nothing.
    if(NOT status MATCHES "^[0-9]+$")
      _pelgen_printable("${status}" status)
      set(log "${source} (frame ${number}): error: pelgen-run could not be run (${status})")
      _pelgen_fail()
    endif()
    return()
  endif()
  file(READ "${PELGEN_STAGING}/${frame}.c" c)
  string(APPEND text "${c}")
endforeach()
file(READ "${tables}.c" c)
string(APPEND text "${c}")

# The header before the C file: once the C file is there, its header is
# this build's. The C file is whole or not there (written beside and
# renamed); a build stopped while the header is copied leaves no C file,
# so the next build copies it again.
file(COPY_FILE "${tables}.h" "${PELGEN_HEADER}" ONLY_IF_DIFFERENT)
file(WRITE "${PELGEN_OUTPUT}.new" "${text}")
file(RENAME "${PELGEN_OUTPUT}.new" "${PELGEN_OUTPUT}")
