# SPDX-License-Identifier: MIT
# pelgen_add_bitmap(<target> <picture> [NAME <root>] [PALETTE <palette>]
#                   [REMAP | NEAREST | DITHER | ORDERED] [TRANSPARENT <index>] [PAD]
#                   [EXPORT_PALETTE]
#                   [SHEET <w>x<h> [SPACING <px>] [MARGIN <px>] [COUNT <n>] | FRAMES])
#
# Turns <picture>, a PNG or a BMP of any kind, into C at build time and
# adds the C file to <target>'s sources. The array is PLX_raw_<root> and
# the descriptor PX_<root>. <root> defaults to the picture's name up to its
# first '.', with every character that is not a letter, a digit or '_'
# replaced by '_' (title-screen.png gives title_screen); an explicit NAME
# must be made of those characters. A picture or palette whose path has a
# ';', a line break, a '$(name)' or (but on a Windows build machine) a '\'
# is refused when configuring: no build rule can name that file; so is one
# with a carriage return for Ninja. A ':' (but a Windows drive's) or a tab,
# which a Makefile cannot name, and a '|', which neither a Makefile nor
# Ninja can, are carried through a symbolic link to the file in the build
# folder; a picture the build makes, or a build folder that holds no links,
# is refused instead. So is a picture that
# does not exist, unless it is marked GENERATED (a build step makes it).
# Names in the messages show control characters and bytes that are not
# UTF-8 as '?'.
#
# Every target with pictures gets a header, pelgen_bitmaps.h, on its include
# path (passed on to the users of a library), which includes the program's
# own bitmaps.h and declares each of the target's pictures, with C linkage
# in C++:
#   extern const BitmapData PX_<root>;
#
# The build step looks at the picture as it is when it runs: pelgen-palette
# prepare writes <root>.prepared.bmp in the build folder, the 16-colour BMP
# that pelgen converts; the picture itself is never changed. A picture that
# pelgen converts as it stands (a 4-bit BMP), when there is nothing to check
# or change (no palette, REMAP, NEAREST, DITHER, ORDERED, TRANSPARENT or
# EXPORT_PALETTE), goes to pelgen directly, with no prepared copy.
# Without a palette the picture keeps its own colours, and must use at
# most 16. PALETTE (or, by default, the variable PELGEN_PALETTE) names the
# palette the program draws with: a .gpl, .pal, .hex or .bmp file, a
# palette shipped with pelgen by name (vga, cga), or the name of a palette
# that an earlier pelgen_make_palette makes, whose TRANSPARENT the picture
# takes (and no other); PALETTE own keeps the picture's own colours whatever
# PELGEN_PALETTE says. An indexed picture must
# then already have the palette's colour at every index its pixels use, and
# keeps its indices; the build fails with the differences otherwise. A
# truecolour picture takes the palette's index for each of its colours, and
# the build fails with the colours the palette lacks. REMAP gives any
# picture the palette's indices for its colours, whatever its colour
# order; NEAREST makes every colour the palette's nearest, DITHER spreads
# the difference over the neighbouring pixels (Floyd-Steinberg), ORDERED
# mixes the palette's colours by a fixed 8 by 8 pattern anchored to the
# picture's corner (animation frames that differ in one place stay the same
# everywhere else); each needs no REMAP beside it, and no two of them can be
# given together. REMAP, NEAREST, DITHER and ORDERED need a palette; with
# PALETTE own, NEAREST, DITHER and ORDERED map the picture onto the palette
# that pelgen-palette make would choose for it alone. A
# colour (NEAREST) or an 8 by 8 block's mix of colours (DITHER, ORDERED)
# that comes out far from its own is a warning in the build log, naming the
# picture; the picture is converted all the same. TRANSPARENT <index> (0 to
# 15) is the index that the picture's transparent pixels become, and no
# other pixel takes; a picture with transparent pixels needs it.
#
# PAD gives a picture of odd width one more column on the right, in the
# transparent index (TRANSPARENT's, else index 0), since pelgen converts
# even widths alone; its descriptor then has the even width.
#
# SHEET <w>x<h> cuts the picture into cells of that size, left to right,
# then top to bottom, SPACING pixels apart and MARGIN pixels in from the
# edges (0 by default), COUNT of them (1 to 4096) when given, else every
# cell but the entirely transparent ones at the end; FRAMES takes the
# frames of a GIF or an Aseprite file. Each frame unlike every earlier one
# becomes PX_<root>_<n> (n from 0, in frame order: a repeat leaves a gap),
# and pelgen_bitmaps.h includes <root>_frames.h, which declares them and
#   enum { PX_<root>_frame_count = <count> };
#   extern const BitmapData *const PX_<root>_frames[<count>];
#   extern const unsigned short PX_<root>_durations[<count>];   (milliseconds, a GIF's or Aseprite's)
# and, for each of an Aseprite file's tags, PX_<root>_<tag>_frames and
# PX_<root>_<tag>_frame_count, in the order one pass plays them. All frames
# are mapped onto one palette (PALETTE own: one made across them all). The
# header is made when the build runs, so a new number of frames needs no
# new configure; a table's name that another picture's root has is refused
# when configuring (walk-frames.png against the frames of walk.png), a
# frame's or a tag's when building.
#
# EXPORT_PALETTE also compiles in PAL_<root>[16][3], the colour table
# (red, green, blue) of the BMP that pelgen converted, in the order of the
# values pelgen writes, and declares it in pelgen_bitmaps.h: without a
# palette the picture's own colours, with one the palette's (a 4-bit BMP
# converted as it stands keeps its own table, which has the palette's
# colour at every index its pixels use).
#
# Editing the picture, saving it again in another format or depth, or
# editing the palette regenerates the C file, with no new configure; a
# failed step fails the build with the reason, naming the picture, and
# leaves no C file behind. The generated files are compiled as C with
# warnings off, since their text is fixed; the target's own sources keep
# every warning.
#
# The conversion always runs a pelgen that runs on the build machine: the
# one found by find_package(pelgen), the one built from source (in a cross
# build, a second build of it with the build machine's compiler), or the one
# that the cache variable PELGEN_EXECUTABLE names (with pelgen-run and
# pelgen-palette beside it, or named by PELGEN_RUN_EXECUTABLE and
# PELGEN_PALETTE_EXECUTABLE).

set(PELGEN_PALETTE "" CACHE STRING
  "The palette every pelgen_add_bitmap checks against unless it names its own PALETTE (optional)")
set(PELGEN_EXECUTABLE "" CACHE FILEPATH
  "pelgen built for the build machine, to run the conversions (optional; needed in cross builds without a host compiler)")

include("${CMAKE_CURRENT_LIST_DIR}/pelgenPrintable.cmake")

# A refusal, its arguments joined: one configure error, every name in it
# shown printable. Each argument is taken whole, ';' and all.
function(_pelgen_refuse)
  set(text "")
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE ${last})
    string(APPEND text "${ARGV${i}}")
  endforeach()
  _pelgen_printable("${text}" text)
  message(FATAL_ERROR "${text}")
endfunction()

# The build step: the runner, the pelgen it runs, and what the step depends
# on. A project that brings the tool (pelgen's own CMakeLists.txt, or the
# installed package) records them in global properties; PELGEN_EXECUTABLE
# overrides both.
#
# The palette tool, pelgen-palette, comes the same way: as pelgen-run runs
# it (PELGEN_PALETTE_TOOL) and as a build step runs it directly
# (PELGEN_PALETTE_COMMAND; under an emulator the two differ).
function(_pelgen_build_step command_name out_command out_depends out_targets)
  if(PELGEN_EXECUTABLE)
    cmake_path(GET PELGEN_EXECUTABLE PARENT_PATH bin)
    foreach(helper run palette)
      string(TOUPPER "${helper}" HELPER)
      find_program(PELGEN_${HELPER}_EXECUTABLE NAMES pelgen-${helper}
        HINTS "${bin}" "${bin}/../libexec/pelgen" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
        DOC "pelgen-${helper} built for the build machine, beside PELGEN_EXECUTABLE")
      if(NOT PELGEN_${HELPER}_EXECUTABLE)
        _pelgen_refuse("${command_name}: PELGEN_EXECUTABLE is ${PELGEN_EXECUTABLE}, but no "
          "pelgen-${helper} was found beside it (in ${bin} or ${bin}/../libexec/pelgen); set "
          "PELGEN_${HELPER}_EXECUTABLE to the pelgen-${helper} of the same build")
      endif()
    endforeach()
    set(command "${PELGEN_RUN_EXECUTABLE};${PELGEN_EXECUTABLE}")
    set(depends "${PELGEN_RUN_EXECUTABLE};${PELGEN_EXECUTABLE};${PELGEN_PALETTE_EXECUTABLE}")
    set(targets "")
    set(tool "${PELGEN_PALETTE_EXECUTABLE}")
    set(tool_command "${PELGEN_PALETTE_EXECUTABLE}")
  else()
    get_property(command GLOBAL PROPERTY PELGEN_BUILD_STEP)
    if(NOT command)
      get_property(why GLOBAL PROPERTY PELGEN_BUILD_STEP_MISSING)
      if(NOT why)
        set(why "use find_package(pelgen), or add pelgen's source folder, first")
      endif()
      _pelgen_refuse("${command_name}: no pelgen that runs on this machine is known: ${why}")
    endif()
    get_property(depends GLOBAL PROPERTY PELGEN_BUILD_STEP_DEPENDS)
    get_property(targets GLOBAL PROPERTY PELGEN_BUILD_STEP_TARGETS)
    get_property(tool GLOBAL PROPERTY PELGEN_PALETTE_TOOL)
    get_property(tool_command GLOBAL PROPERTY PELGEN_PALETTE_COMMAND)
  endif()
  set(${out_command} "${command}" PARENT_SCOPE)
  set(${out_depends} "${depends}" PARENT_SCOPE)
  set(${out_targets} "${targets}" PARENT_SCOPE)
  set(palette_tool "${tool}" PARENT_SCOPE)
  set(palette_command "${tool_command}" PARENT_SCOPE)
endfunction()

# The path by which the build rules name a file, given as `path` and found
# at `file`; one they cannot carry is refused here, when configuring, with
# the name as given (a line break, a tab and a carriage return shown as \n,
# \t and \r), rather than a build that stops naming nothing or looks for
# another file.
#
# No generator carries a ';', which divides CMake's lists, a line break,
# which ends the rule, a '\', which is taken for a folder separator (but on
# a Windows build machine, where it is one), or a '$(name)' of letters and
# '_', which CMake passes on to the generator as its variable. Ninja reads a
# carriage return in a command as the end of its line. A Makefile's
# dependency cannot carry a ':' (but a Windows drive's), a '|' or a tab, nor
# Ninja's a '|': the step then depends on a symbolic link to the file in the
# build folder, whose time make and Ninja read through the link. A file the
# build makes gets no link: the generator must see the rule that makes it.
function(_pelgen_check_path command_name what path file context out)
  set(make FALSE)
  set(ninja FALSE)
  if(CMAKE_GENERATOR MATCHES "Make")
    set(make TRUE)
  elseif(CMAKE_GENERATOR MATCHES "^Ninja")
    set(ninja TRUE)
  endif()
  set(found "")
  set(linkable TRUE)  # whether a link carries all that was found
  set(everywhere TRUE)  # whether no generator carries any of it
  foreach(character semicolon backslash newline variable return colon bar tab)
    set(searched "${file}")
    set(kind any)
    if(character STREQUAL "semicolon")
      set(text ";")
      set(name "a ';'")
    elseif(character STREQUAL "backslash")
      if(CMAKE_HOST_WIN32)
        continue()
      endif()
      set(text "\\")
      set(name "a '\\'")
    elseif(character STREQUAL "newline")
      set(text "\n")
      set(name "a line break")
    elseif(character STREQUAL "variable")
      if(NOT file MATCHES "\\$\\([A-Za-z_]*\\)")
        continue()
      endif()
      set(text "${CMAKE_MATCH_0}")
      set(name "a '${CMAKE_MATCH_0}'")
    elseif(character STREQUAL "return")
      if(NOT ninja)
        continue()
      endif()
      set(text "\r")
      set(name "a carriage return")
      set(kind generator)
    else()
      if(character STREQUAL "colon" AND make)
        set(text ":")
        set(name "a ':'")
        string(REGEX REPLACE "^[A-Za-z]:" "" searched "${file}")
      elseif(character STREQUAL "tab" AND make)
        set(text "\t")
        set(name "a tab")
      elseif(character STREQUAL "bar" AND (make OR ninja))
        set(text "|")
        set(name "a '|'")
      else()
        continue()
      endif()
      set(kind link)
    endif()
    string(FIND "${searched}" "${text}" at)
    if(NOT at EQUAL -1)
      if(found)
        string(APPEND found " and ")
      endif()
      string(APPEND found "${name}")
      if(NOT kind STREQUAL "link")
        set(linkable FALSE)
      endif()
      if(NOT kind STREQUAL "any")
        set(everywhere FALSE)
      endif()
    endif()
  endforeach()
  if(found STREQUAL "")
    set(${out} "${file}" PARENT_SCOPE)
    return()
  endif()
  get_property(made SOURCE "${file}" PROPERTY GENERATED)
  if(linkable AND NOT made)
    # Named after the file, so that a build that misses it says which.
    cmake_path(GET file FILENAME link)
    string(MAKE_C_IDENTIFIER "${link}" link)
    string(MD5 hash "${file}")
    string(SUBSTRING "${hash}" 0 12 hash)
    set(link "${CMAKE_CURRENT_BINARY_DIR}/pelgen/links/${link}-${hash}")
    file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/pelgen/links")
    file(CREATE_LINK "${file}" "${link}" RESULT failed SYMBOLIC)
    if(failed EQUAL 0)
      set(${out} "${link}" PARENT_SCOPE)
      return()
    endif()
  endif()
  set(rule "a build rule")
  if(NOT everywhere)
    set(rule "a ${CMAKE_GENERATOR} build rule")
  endif()
  string(REPLACE "\n" "\\n" shown "${path}")
  string(REPLACE "\t" "\\t" shown "${shown}")
  string(REPLACE "\r" "\\r" shown "${shown}")
  _pelgen_refuse("${command_name}: ${what} \"${shown}\"${context} has ${found} in its path, which ${rule} "
    "cannot carry; rename it")
endfunction()

# The palette file that PALETTE names: a palette shipped with pelgen by its
# name, one that pelgen_make_palette makes, or a file, relative to the
# calling folder; and the path by which a build rule depends on it
# (`out_rule`). `context` follows the palette's name in a refusal (" for
# hero.bmp"). A made palette also sets made_target (the target that makes
# it, which the caller's target must depend on), made_transparent and
# made_format in the caller; for any other palette they are empty.
function(_pelgen_palette_file command_name name context out out_rule)
  get_property(shipped GLOBAL PROPERTY PELGEN_PALETTES_DIR)
  _pelgen_made_palette("${name}")
  foreach(variable made_file made_target made_transparent made_format)
    set(${variable} "${${variable}}" PARENT_SCOPE)
  endforeach()
  if(name MATCHES "^[A-Za-z0-9_-]+$" AND EXISTS "${shipped}/${name}.gpl")
    set(file "${shipped}/${name}.gpl")
  elseif(made_file)
    # Made at build time: there is no file yet, and its rule is the build's own.
    set(${out} "${made_file}" PARENT_SCOPE)
    set(${out_rule} "${made_file}" PARENT_SCOPE)
    return()
  else()
    cmake_path(ABSOLUTE_PATH name BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" OUTPUT_VARIABLE file)
  endif()
  _pelgen_check_path(${command_name} "the palette" "${name}" "${file}" "${context}" rule)
  set(${out_rule} "${rule}" PARENT_SCOPE)
  if(NOT EXISTS "${file}")
    file(GLOB names RELATIVE "${shipped}" "${shipped}/*.gpl")
    list(TRANSFORM names REPLACE "\\.gpl$" "")
    list(JOIN names ", " names)
    _pelgen_refuse("${command_name}: the palette \"${name}\"${context} is no file (${file}) "
      "and none of pelgen's palettes (${names}), nor one that an earlier pelgen_make_palette makes")
  endif()
  set(${out} "${file}" PARENT_SCOPE)
endfunction()

# The header that declares every picture and palette of `target`, written
# once, when the build system is generated, from the names known by then:
# adding, renaming or removing a picture or palette rewrites it. A target
# with palettes alone needs no bitmaps.h.
function(_pelgen_declarations_header target folder)
  get_property(written TARGET ${target} PROPERTY PELGEN_HEADER_FOLDER)
  if(written)
    return()
  endif()
  set_property(TARGET ${target} PROPERTY PELGEN_HEADER_FOLDER "${folder}")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE "${folder}")
  else()
    target_include_directories(${target} PUBLIC "$<BUILD_INTERFACE:${folder}>")
  endif()
  set(roots "$<TARGET_PROPERTY:${target},PELGEN_BITMAP_ROOTS>")
  set(frames "$<TARGET_PROPERTY:${target},PELGEN_FRAMES_ROOTS>")
  set(palettes "$<TARGET_PROPERTY:${target},PELGEN_PALETTE_ROOTS>")
  set(declared "$<TARGET_PROPERTY:${target},PELGEN_PALETTE_DECLARATIONS>")
  # Whether a list has anything in it: $<BOOL> would take a root such as
  # "off" or "n" for false.
  set(any_root "$<NOT:$<STREQUAL:${roots},>>")
  set(any_frames "$<NOT:$<STREQUAL:${frames},>>")
  set(any_palette "$<NOT:$<STREQUAL:${palettes},>>")
  set(any_declared "$<NOT:$<STREQUAL:${declared},>>")
  file(GENERATE OUTPUT "${folder}/pelgen_bitmaps.h" CONTENT
"/* The pictures that pelgen converts for ${target}; written by
   pelgen_add_bitmap, do not edit. */
#ifndef PELGEN_BITMAPS_H
#define PELGEN_BITMAPS_H
$<$<OR:${any_root},${any_frames}>:
#include \"bitmaps.h\"
>$<${any_frames}:
/* Each sheet's and animation's frames and tables, written by its build step. */
#include \"$<JOIN:${frames},_frames.h\"\n#include \">_frames.h\"
>
#ifdef __cplusplus
extern \"C\" {
#endif
$<${any_root}:
extern const BitmapData PX_$<JOIN:${roots},;\nextern const BitmapData PX_>;
>$<${any_palette}:
/* Each picture's colours by the values that pelgen writes: red green blue. */
extern const unsigned char PAL_$<JOIN:${palettes},[16][3];\nextern const unsigned char PAL_>[16][3];
>$<${any_declared}:
/* The palettes of pelgen_add_palette, in the formats they were given. */
extern $<JOIN:${declared},;\nextern >;
>
#ifdef __cplusplus
}
#endif

#endif
")
endfunction()

# Claims PAL_<root> in `target` for `what` (such as "the palette vga"): one
# table of a name per target, whatever the letter case, since the tables'
# files are named after it and one file system takes Vga.c for vga.c.
function(_pelgen_claim_palette_name command_name target root what)
  get_property(names TARGET ${target} PROPERTY PELGEN_PALETTE_NAMES)
  get_property(owners TARGET ${target} PROPERTY PELGEN_PALETTE_OWNERS)
  string(TOLOWER "${root}" folded)
  string(TOLOWER "${names}" folded_names)
  list(FIND folded_names "${folded}" taken)
  if(NOT taken EQUAL -1)
    list(GET owners ${taken} other)
    list(GET names ${taken} other_root)
    set(as "")
    if(NOT other_root STREQUAL root)
      set(as " (the other as PAL_${other_root}, which one file system can take for the same name)")
    endif()
    _pelgen_refuse("${command_name}: ${what} and ${other} would both make PAL_${root} in ${target}${as}; "
      "give one of them a different NAME")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY PELGEN_PALETTE_NAMES "${root}")
  set_property(TARGET ${target} APPEND PROPERTY PELGEN_PALETTE_OWNERS "${what}")
endfunction()

# The root a file gives when no NAME does: its name up to the first '.',
# every character that a C identifier cannot hold made a '_'. The root only
# ever follows PLX_raw_, PX_ or PAL_, so a leading digit is fine.
function(_pelgen_default_root file out)
  cmake_path(GET file FILENAME root)
  string(REGEX REPLACE "\\..*$" "" root "${root}")
  string(MAKE_C_IDENTIFIER "${root}" identifier)
  # MAKE_C_IDENTIFIER puts a '_' before a leading digit, which here would
  # make a "__" that C++ reserves.
  if(root MATCHES "^[0-9]")
    string(SUBSTRING "${identifier}" 1 -1 identifier)
  endif()
  set(${out} "${identifier}" PARENT_SCOPE)
endfunction()

# What every call of pelgen_add_bitmap and pelgen_add_palette checks first:
# its arguments, its target, and that the project compiles C. The generated
# file is C, and must be compiled as C: in C++ its const data would have
# internal linkage and the program could not link.
function(_pelgen_check_call command_name target what unparsed missing_values)
  if(NOT unparsed STREQUAL "")
    _pelgen_refuse("${command_name}: unexpected arguments: ${unparsed}")
  endif()
  if(missing_values)
    list(JOIN missing_values " and " missing)
    _pelgen_refuse("${command_name}: ${missing} for ${what} needs a value")
  endif()
  if(NOT TARGET ${target})
    _pelgen_refuse("${command_name}: \"${target}\" is not a target")
  endif()
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT "C" IN_LIST languages)
    _pelgen_refuse("${command_name}: the generated file is C; enable C in project() "
      "(for example LANGUAGES C CXX)")
  endif()
endfunction()

# SHEET, SPACING, MARGIN and COUNT, or FRAMES, of a call, as prepare's
# options (--size 16x24 ...) in `out`, each number as the tool reads it;
# `out_frames` true when the picture is taken as frames at all.
function(_pelgen_frames_options bmp out out_frames)
  set(options "")
  set(frames FALSE)
  if(arg_FRAMES OR DEFINED arg_SHEET)
    set(frames TRUE)
  endif()
  if(arg_FRAMES AND DEFINED arg_SHEET)
    _pelgen_refuse("pelgen_add_bitmap: SHEET and FRAMES for ${bmp} can not be given together; SHEET cuts one "
      "picture into cells, FRAMES takes the frames of a GIF or an Aseprite file")
  endif()
  set(cut "")
  foreach(word SPACING MARGIN COUNT)
    if(DEFINED arg_${word})
      list(APPEND cut ${word})
    endif()
  endforeach()
  if(cut AND NOT DEFINED arg_SHEET)
    list(LENGTH cut given)
    set(verb "goes")
    if(given GREATER 1)
      set(verb "go")
    endif()
    list(POP_BACK cut last)
    list(JOIN cut ", " named)
    if(named)
      set(named "${named} and ")
    endif()
    _pelgen_refuse("pelgen_add_bitmap: ${named}${last} for ${bmp} ${verb} with SHEET <width>x<height>, which cuts "
      "a picture into cells; give SHEET, or leave ${named}${last} out")
  endif()
  if(DEFINED arg_SHEET)
    if(NOT arg_SHEET MATCHES "^0*([1-9][0-9]*)x0*([1-9][0-9]*)$")
      _pelgen_refuse("pelgen_add_bitmap: SHEET \"${arg_SHEET}\" for ${bmp} is no cell size; it takes the width "
        "and height of a cell in pixels, as in SHEET 16x24")
    endif()
    list(APPEND options --size "${CMAKE_MATCH_1}x${CMAKE_MATCH_2}")
    foreach(word SPACING MARGIN)
      if(DEFINED arg_${word})
        if(NOT arg_${word} MATCHES "^0*([0-9]+)$")
          _pelgen_refuse("pelgen_add_bitmap: ${word} \"${arg_${word}}\" for ${bmp} is no number of pixels; it "
            "takes 0 or more")
        endif()
        string(TOLOWER "--${word}" option)
        list(APPEND options ${option} "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    if(DEFINED arg_COUNT)
      # Four digits at most before math(), which a longer number overflows.
      if(NOT arg_COUNT MATCHES "^0*([1-9][0-9]?[0-9]?[0-9]?)$" OR CMAKE_MATCH_1 GREATER 4096)
        _pelgen_refuse("pelgen_add_bitmap: COUNT \"${arg_COUNT}\" for ${bmp} is no number of frames; it takes "
          "one from 1 to 4096")
      endif()
      list(APPEND options --count "${CMAKE_MATCH_1}")
    endif()
  endif()
  set(${out} "${options}" PARENT_SCOPE)
  set(${out_frames} ${frames} PARENT_SCOPE)
endfunction()

# Refuses a picture's root that a sheet's or an animation's table of the
# target has, or the other way round: `root` is the call's, taken as
# frames when `frames` is true. Only the tables' names are known when
# configuring; those of the frames (PX_<root>_<n>) and of the tags are
# checked by the build step.
function(_pelgen_check_tables target bmp root frames)
  set(tables frames frame_count durations)
  if(frames)
    get_property(others TARGET ${target} PROPERTY PELGEN_BITMAP_ROOTS)
    get_property(sources TARGET ${target} PROPERTY PELGEN_BITMAP_PICTURES)
    set(index 0)
    foreach(other IN LISTS others)
      foreach(table IN LISTS tables)
        if(other STREQUAL "${root}_${table}")
          list(GET sources ${index} source)
          _pelgen_refuse("pelgen_add_bitmap: the frames of ${bmp} and the picture ${source} would both make "
            "PX_${other} in ${target} (the frames' table and the picture's descriptor); give one of them a "
            "different NAME")
        endif()
      endforeach()
      math(EXPR index "${index} + 1")
    endforeach()
  else()
    get_property(others TARGET ${target} PROPERTY PELGEN_FRAMES_ROOTS)
    get_property(sources TARGET ${target} PROPERTY PELGEN_FRAMES_SOURCES)
    set(index 0)
    foreach(other IN LISTS others)
      foreach(table IN LISTS tables)
        if(root STREQUAL "${other}_${table}")
          list(GET sources ${index} source)
          _pelgen_refuse("pelgen_add_bitmap: the picture ${bmp} and the frames of ${source} would both make "
            "PX_${root} in ${target} (the picture's descriptor and the frames' table); give one of them a "
            "different NAME")
        endif()
      endforeach()
      math(EXPR index "${index} + 1")
    endforeach()
  endif()
endfunction()

function(pelgen_add_bitmap target bmp)
  cmake_parse_arguments(PARSE_ARGV 2 arg "REMAP;NEAREST;DITHER;ORDERED;EXPORT_PALETTE;FRAMES;PAD"
    "NAME;PALETTE;TRANSPARENT;SHEET;SPACING;MARGIN;COUNT" "")
  _pelgen_check_call(pelgen_add_bitmap ${target} "${bmp}" "${arg_UNPARSED_ARGUMENTS}"
    "${arg_KEYWORDS_MISSING_VALUES}")
  _pelgen_frames_options("${bmp}" cut frames)
  cmake_path(ABSOLUTE_PATH bmp BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" OUTPUT_VARIABLE input)
  _pelgen_check_path(pelgen_add_bitmap "the picture" "${bmp}" "${input}" "" input_rule)
  _pelgen_build_step(pelgen_add_bitmap step step_depends step_targets)

  # A picture the build makes is there only once it has run; any other must
  # be there now, or the build would fail with "No rule to make target".
  get_property(made SOURCE "${input}" PROPERTY GENERATED)
  if(NOT EXISTS "${input}" AND NOT made)
    _pelgen_refuse("pelgen_add_bitmap: the picture ${bmp} does not exist (${input}); if the build "
      "makes it, mark it so with set_source_files_properties(${bmp} PROPERTIES GENERATED TRUE)")
  endif()
  if(DEFINED arg_NAME)
    set(root "${arg_NAME}")
    if(NOT root MATCHES "^[A-Za-z0-9_]+$")
      _pelgen_refuse("pelgen_add_bitmap: NAME \"${root}\" (for ${bmp}) would make the C "
        "identifiers PLX_raw_${root} and PX_${root}; a NAME is made of letters, digits and '_'")
    endif()
  else()
    _pelgen_default_root("${input}" root)
    if(root STREQUAL "")
      _pelgen_refuse("pelgen_add_bitmap: ${bmp} has no name before its first '.', so it would "
        "make the identifiers PLX_raw_ and PX_; give it a NAME")
    endif()
  endif()

  # One root per picture of a target, whatever the letter case: on a
  # case-insensitive file system hero.c and Hero.c are one file. A sheet
  # or an animation has its root among them: its frames are PX_<root>_<n>.
  get_property(roots TARGET ${target} PROPERTY PELGEN_BITMAP_ROOTS)
  get_property(pictures TARGET ${target} PROPERTY PELGEN_BITMAP_PICTURES)
  get_property(frames_roots TARGET ${target} PROPERTY PELGEN_FRAMES_ROOTS)
  get_property(frames_sources TARGET ${target} PROPERTY PELGEN_FRAMES_SOURCES)
  list(APPEND roots ${frames_roots})
  list(APPEND pictures ${frames_sources})
  string(TOLOWER "${root}" folded)
  string(TOLOWER "${roots}" folded_roots)
  list(FIND folded_roots "${folded}" taken)
  if(NOT taken EQUAL -1)
    list(GET pictures ${taken} other)
    list(GET roots ${taken} other_root)
    set(as "")
    if(NOT other_root STREQUAL root)
      set(as " (the other as \"${other_root}\", which one file system can take for the same name)")
    endif()
    _pelgen_refuse("pelgen_add_bitmap: ${bmp} and ${other} would both be named \"${root}\" "
      "in ${target}${as}; give one of them a different NAME")
  endif()
  _pelgen_check_tables(${target} "${bmp}" "${root}" ${frames})
  if(frames)
    set_property(TARGET ${target} APPEND PROPERTY PELGEN_FRAMES_ROOTS "${root}")
    set_property(TARGET ${target} APPEND PROPERTY PELGEN_FRAMES_SOURCES "${bmp}")
  else()
    set_property(TARGET ${target} APPEND PROPERTY PELGEN_BITMAP_ROOTS "${root}")
    set_property(TARGET ${target} APPEND PROPERTY PELGEN_BITMAP_PICTURES "${bmp}")
  endif()

  set(folder "${CMAKE_CURRENT_BINARY_DIR}/pelgen/${target}")
  set(output "${folder}/${root}.c")
  file(MAKE_DIRECTORY "${folder}")
  _pelgen_declarations_header(${target} "${folder}/include")

  # The palette: given, or the project's default; without one the picture
  # keeps its own colours.
  set(palette "")
  set(palette_rule "")
  set(made_target "")
  set(made_name "${PELGEN_PALETTE}")
  if(DEFINED arg_PALETTE)
    set(made_name "${arg_PALETTE}")
  endif()
  if(arg_PALETTE STREQUAL "own")
    # The picture's own colours, whatever PELGEN_PALETTE says, as remap's
    # `own` means on the command line; ./own names a file.
  elseif(DEFINED arg_PALETTE)
    _pelgen_palette_file(pelgen_add_bitmap "${arg_PALETTE}" " for ${bmp}" palette palette_rule)
  elseif(PELGEN_PALETTE)
    _pelgen_palette_file(pelgen_add_bitmap "${PELGEN_PALETTE}" " for ${bmp}" palette palette_rule)
  endif()
  # One way of mapping: "NEAREST and DITHER", "NEAREST, DITHER and ORDERED".
  set(mappings "")
  foreach(word NEAREST DITHER ORDERED)
    if(arg_${word})
      list(APPEND mappings ${word})
    endif()
  endforeach()
  list(LENGTH mappings given)
  if(given GREATER 1)
    list(POP_BACK mappings last)
    list(JOIN mappings ", " named)
    _pelgen_refuse("pelgen_add_bitmap: ${named} and ${last} for ${bmp} can not be given together; "
      "NEAREST takes each colour's nearest, DITHER spreads the difference, ORDERED mixes colours by a fixed pattern")
  endif()
  # PALETTE own with NEAREST, DITHER or ORDERED makes the picture a palette
  # of its own, as remap onto own does; REMAP alone has no palette to take
  # the indices of.
  set(mode "")
  foreach(word REMAP NEAREST DITHER ORDERED)
    if(arg_${word})
      if(arg_PALETTE STREQUAL "own" AND given EQUAL 0)
        _pelgen_refuse("pelgen_add_bitmap: ${word} for ${bmp} maps it onto a palette, but PALETTE own keeps "
          "the picture's own colours; name the palette to remap to, or give NEAREST, DITHER or ORDERED, "
          "which make the picture a palette of its own")
      elseif(NOT palette AND NOT arg_PALETTE STREQUAL "own")
        set(own_hint "")
        if(NOT word STREQUAL "REMAP")
          set(own_hint ", or PALETTE own to make the picture a palette of its own")
        endif()
        _pelgen_refuse("pelgen_add_bitmap: ${word} for ${bmp} needs a PALETTE (or PELGEN_PALETTE) to remap "
          "to${own_hint}")
      endif()
      string(TOLOWER "--${word}" mode)
    endif()
  endforeach()
  set(transparent "")
  if(DEFINED arg_TRANSPARENT)
    if(NOT arg_TRANSPARENT MATCHES "^(0?[0-9]|1[0-5])$")
      _pelgen_refuse("pelgen_add_bitmap: TRANSPARENT \"${arg_TRANSPARENT}\" for ${bmp} is no palette "
        "index; it takes one from 0 to 15")
    endif()
    set(transparent --transparent ${arg_TRANSPARENT})
  endif()
  # A made palette keeps its TRANSPARENT entry for transparent pixels, and
  # no opaque pixel may take it: the picture's transparent pixels go there.
  if(made_target AND NOT arg_PALETTE STREQUAL "own" AND NOT made_transparent STREQUAL "")
    if(NOT DEFINED arg_TRANSPARENT)
      set(transparent --transparent ${made_transparent})
    elseif(NOT arg_TRANSPARENT EQUAL made_transparent)
      _pelgen_refuse("pelgen_add_bitmap: TRANSPARENT ${arg_TRANSPARENT} for ${bmp} is not the TRANSPARENT of "
        "the made palette ${made_name}, ${made_transparent}, the entry it keeps for transparent pixels; "
        "leave TRANSPARENT out, or give ${made_transparent}")
    endif()
  endif()

  set(pad "")
  if(arg_PAD)
    set(pad --pad)
  endif()
  set(colours own)
  if(palette)
    set(colours "${palette}")
  endif()
  # The generator prints the step's line as it runs it.
  _pelgen_printable("${bmp}" shown)
  if(frames)
    _pelgen_frames_step()
    return()
  endif()

  # The build step decides, from the picture as it is then: pelgen-palette
  # prepare writes the BMP that pelgen converts (the picture itself, byte
  # for byte, when pelgen reads it as it stands and nothing is to change),
  # or fails with its reasons and no C file. So a picture saved again as a
  # PNG, or at another depth, under the same name needs no new configure.
  # pelgen builds its identifiers from the output name, folders included,
  # so it runs in the output folder with bare file names; the log names the
  # user's picture.
  set(prepared "${folder}/${root}.prepared.bmp")
  # With nothing to check or change, prepare would only copy a picture that
  # pelgen converts as it stands; pelgen-run tells that from its headers
  # when the step runs and then hands pelgen the picture itself, starting
  # neither prepare nor libpng, and removes the copy of an earlier build.
  # The copy is then no product of the step, so it is not declared one:
  # Ninja would run a step again for a product that is missing. The table
  # that EXPORT_PALETTE exports is read from the copy, so it always has one.
  set(as_is "")
  set(byproducts BYPRODUCTS "${prepared}")
  if(NOT palette AND NOT mode AND NOT transparent AND NOT pad AND NOT arg_EXPORT_PALETTE)
    set(as_is --as-is "${input}")
    set(byproducts "")
  endif()
  # pelgen-run and what runs it (an emulator), then pelgen.
  set(runner ${step})
  list(POP_BACK runner tool)
  add_custom_command(
    OUTPUT "${output}"
    ${byproducts}
    COMMAND ${runner} --picture "${input}" ${as_is}
      --before ${palette_tool} prepare ${mode} ${transparent} ${pad} "${input}" "${colours}" "${prepared}" --
      ${tool} "${root}.prepared.bmp" "${root}.c"
    WORKING_DIRECTORY "${folder}"
    DEPENDS "${input_rule}" ${palette_rule} ${step_depends}
    COMMENT "pelgen: ${shown} -> ${root}.c"
    VERBATIM)
  set(generated "${output}")

  if(arg_EXPORT_PALETTE)
    _pelgen_export_palette("the picture ${bmp} (EXPORT_PALETTE)" "${prepared}")
  endif()
  _pelgen_add_generated()
endfunction()

# EXPORT_PALETTE, for a picture and for frames alike (a macro: it works on
# the call's own variables): PAL_<root>, the colours the program draws
# with, exported from `converted`, a BMP that pelgen converted (the
# picture's own colours or the palette applied to them), claimed in the
# target for `what`. After the conversion, so that the BMP is there.
macro(_pelgen_export_palette what converted)
  _pelgen_claim_palette_name(pelgen_add_bitmap ${target} "${root}" "${what}")
  set(exported "${folder}/${root}.palette.c")
  add_custom_command(
    OUTPUT "${exported}"
    COMMAND ${palette_command} export "${converted}" "${exported}" "${root}"
    DEPENDS "${output}" ${step_depends}
    COMMENT "pelgen-palette: ${shown} -> PAL_${root}"
    VERBATIM)
  list(APPEND generated "${exported}")
  set_property(TARGET ${target} APPEND PROPERTY PELGEN_PALETTE_ROOTS "${root}")
endmacro()

# The end of pelgen_add_bitmap, for a picture and for frames alike: the C
# files in `generated` go into the target, and the target waits for what
# makes the tools and the palette.
macro(_pelgen_add_generated)
  target_sources(${target} PRIVATE ${generated})
  set_source_files_properties(${generated} TARGET_DIRECTORY ${target} PROPERTIES
    LANGUAGE C
    COMPILE_OPTIONS "$<IF:$<C_COMPILER_ID:MSVC>,/w,-w>")
  if(step_targets)
    add_dependencies(${target} ${step_targets})
  endif()
  # The palette's own target makes it, before any step of this target: a
  # Makefile would otherwise run its rule for each target that uses it.
  if(made_target AND palette)
    add_dependencies(${target} ${made_target})
  endif()
endmacro()

# The build step of a sheet or an animation, part of pelgen_add_bitmap
# (a macro: it works on the call's own variables). pelgenFramesStep.cmake
# runs prepare --frames into a staging folder and pelgen on each frame,
# and writes <root>.frames.c, the one C file of every frame and the
# tables, and include/<root>_frames.h, which pelgen_bitmaps.h includes.
# The header is no output of the rule but a byproduct, rewritten only when
# it changes (Ninja's restat, make's own look at the time): a changed
# number of frames recompiles the program's sources that include it, a
# picture drawn anew the frames' file alone.
macro(_pelgen_frames_step)
  set(staging "${folder}/${root}.frames")
  set(output "${folder}/${root}.frames.c")
  set(header "${folder}/include/${root}_frames.h")
  list(LENGTH step runner_length)
  add_custom_command(
    OUTPUT "${output}"
    BYPRODUCTS "${header}"
    COMMAND "${CMAKE_COMMAND}" "-DPELGEN_ROOT=${root}" "-DPELGEN_SOURCE=${input}" "-DPELGEN_TARGET=${target}"
      "-DPELGEN_STAGING=${staging}" "-DPELGEN_OUTPUT=${output}" "-DPELGEN_HEADER=${header}"
      "-DPELGEN_RUNNER=${runner_length}"
      "-DPELGEN_PICTURE_ROOTS=$<TARGET_PROPERTY:${target},PELGEN_BITMAP_ROOTS>"
      "-DPELGEN_PICTURES=$<TARGET_PROPERTY:${target},PELGEN_BITMAP_PICTURES>"
      "-DPELGEN_FRAMES_ROOTS=$<TARGET_PROPERTY:${target},PELGEN_FRAMES_ROOTS>"
      "-DPELGEN_FRAMES_SOURCES=$<TARGET_PROPERTY:${target},PELGEN_FRAMES_SOURCES>"
      -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pelgenFramesStep.cmake" --
      ${step} ${palette_command} prepare --frames ${root} ${cut} ${mode} ${transparent} ${pad}
      "${input}" "${colours}" "${staging}"
    # Fails, silently, when the step above wrote no C file.
    COMMAND "${CMAKE_COMMAND}" -E compare_files "${output}" "${output}"
    WORKING_DIRECTORY "${folder}"
    DEPENDS "${input_rule}" ${palette_rule} ${step_depends}
      "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pelgenFramesStep.cmake"
      "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pelgenPrintable.cmake"
    COMMENT "pelgen: ${shown} -> ${root}.frames.c"
    VERBATIM)
  set(generated "${output}")
  if(arg_EXPORT_PALETTE)
    # Every frame has the one palette: the first frame's table is theirs.
    _pelgen_export_palette("the frames of ${bmp} (EXPORT_PALETTE)" "${staging}/${root}_0.bmp")
  endif()
  _pelgen_add_generated()
endmacro()

# pelgen_add_palette: one palette compiled once for any number of pictures.
include("${CMAKE_CURRENT_LIST_DIR}/pelgenPalette.cmake")
# pelgen_make_palette: one palette made for a set of pictures.
include("${CMAKE_CURRENT_LIST_DIR}/pelgenMadePalette.cmake")
