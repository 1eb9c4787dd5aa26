# SPDX-License-Identifier: MIT
# pelgen_make_palette(<name> <picture>... [COLOURS <n>] [KEEP <index>=<RRGGBB>...]
#                     [TRANSPARENT <index>] [FORMAT <format>] [LIKE <palette>])
#
# Makes one palette for a set of pictures at build time, with
# pelgen-palette make: the colours that best draw every picture of the set
# together, as <build>/pelgen/palettes/<name>.gpl in the build folder of
# the calling CMakeLists.txt. <name> is then a palette wherever one is
# taken, in this folder and every other: PALETTE <name> in
# pelgen_add_bitmap (with REMAP, NEAREST, DITHER or ORDERED),
# set(PELGEN_PALETTE <name>), pelgen_add_palette(<target> <name>), and
# LIKE of a later pelgen_make_palette. The name is known from this call on,
# so the calls that use it come after it; an earlier one is refused, as a
# palette that is no file. A picture mapped onto the palette takes its
# TRANSPARENT unless it gives the same itself, and pelgen_add_palette of it
# its FORMAT unless it names its own.
#
# <name> is made of letters, digits, '_' and '-', and is none of pelgen's
# palettes (vga, cga), nor own, nor a file in the calling folder, nor a
# palette made already (letter case aside: one file system takes Game.gpl
# for game.gpl). Each picture is a PNG or a BMP, relative to the calling
# folder; one that does not exist is refused as pelgen_add_bitmap refuses
# it, unless it is marked GENERATED. The options are make's: COLOURS (1 to
# 16, every entry counted), KEEP (an entry fixed at that index, in that
# colour; `0=000000`, with no '#': an unquoted '#' starts a CMake comment,
# and a KEEP whose colour it took is refused), TRANSPARENT (the entry kept
# for transparent pixels), FORMAT (rgb888, vga6, rgb565, bgr555 or rgb444:
# the colours the hardware shows) and LIKE (an earlier palette whose
# indices the new entries take, as a file, a shipped name or a made one).
#
# Editing any picture of the set, or changing an option, makes the palette
# again and converts again every picture drawn with it; nothing else. The
# palette is made by a target of its own, pelgen_palette_<name>, which
# every target drawn with it depends on, so that it is made once however
# parallel the build (make would otherwise run the rule once for each).
# The build log shows the generator's line and, as for a picture, warnings
# and errors alone.

# The made palettes, by name, for every folder of the project.
function(_pelgen_register_made_palette name file target transparent format)
  set_property(GLOBAL APPEND PROPERTY PELGEN_MADE_PALETTES "${name}")
  set_property(GLOBAL PROPERTY "PELGEN_MADE_${name}_FILE" "${file}")
  set_property(GLOBAL PROPERTY "PELGEN_MADE_${name}_TARGET" "${target}")
  set_property(GLOBAL PROPERTY "PELGEN_MADE_${name}_TRANSPARENT" "${transparent}")
  set_property(GLOBAL PROPERTY "PELGEN_MADE_${name}_FORMAT" "${format}")
endfunction()

# Whether `name` is a made palette, and what it is: its file, the target
# that makes it, its TRANSPARENT and FORMAT (empty when not given), in
# made_file, made_target, made_transparent and made_format; all empty for
# any other name.
function(_pelgen_made_palette name)
  get_property(names GLOBAL PROPERTY PELGEN_MADE_PALETTES)
  foreach(what FILE TARGET TRANSPARENT FORMAT)
    string(TOLOWER "${what}" variable)
    set(value "")
    if(name IN_LIST names)
      get_property(value GLOBAL PROPERTY "PELGEN_MADE_${name}_${what}")
    endif()
    set(made_${variable} "${value}" PARENT_SCOPE)
  endforeach()
endfunction()

function(pelgen_make_palette name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "COLOURS;TRANSPARENT;FORMAT;LIKE" "KEEP")
  set(what "the palette ${name}")
  if(arg_KEYWORDS_MISSING_VALUES)
    list(JOIN arg_KEYWORDS_MISSING_VALUES " and " missing)
    set(hint "")
    if("KEEP" IN_LIST arg_KEYWORDS_MISSING_VALUES)
      # `KEEP #000000`: the '#' began a comment before anything was read.
      set(hint "; an unquoted '#' starts a CMake comment: write KEEP's values as <index>=RRGGBB, without the '#', "
        "or quote them")
    endif()
    _pelgen_refuse("pelgen_make_palette: ${missing} for ${what} needs a value${hint}")
  endif()

  # The name, which PALETTE takes before any file: none that means
  # something else already.
  if(NOT name MATCHES "^[A-Za-z0-9_-]+$")
    _pelgen_refuse("pelgen_make_palette: \"${name}\" is no name for a palette; a made palette's name is made "
      "of letters, digits, '_' and '-'")
  endif()
  string(TOLOWER "${name}" folded)
  get_property(shipped_dir GLOBAL PROPERTY PELGEN_PALETTES_DIR)
  file(GLOB shipped RELATIVE "${shipped_dir}" "${shipped_dir}/*.gpl")
  list(TRANSFORM shipped REPLACE "\\.gpl$" "")
  list(TRANSFORM shipped TOLOWER OUTPUT_VARIABLE folded_shipped)
  if(folded IN_LIST folded_shipped)
    list(JOIN shipped ", " names)
    _pelgen_refuse("pelgen_make_palette: \"${name}\" is the name of one of pelgen's palettes (${names}); "
      "give the made palette another name")
  endif()
  if(folded STREQUAL "own")
    _pelgen_refuse("pelgen_make_palette: \"${name}\" is what PALETTE own takes for a picture's own colours; "
      "give the made palette another name")
  endif()
  set(there "${CMAKE_CURRENT_SOURCE_DIR}/${name}")
  if(EXISTS "${there}" AND NOT IS_DIRECTORY "${there}")
    _pelgen_refuse("pelgen_make_palette: \"${name}\" is the name of a file here (${there}), which PALETTE "
      "${name} would name too; give the made palette another name")
  endif()
  get_property(made GLOBAL PROPERTY PELGEN_MADE_PALETTES)
  foreach(other IN LISTS made)
    string(TOLOWER "${other}" folded_other)
    if(folded_other STREQUAL folded)
      set(as "")
      if(NOT other STREQUAL name)
        set(as " as \"${other}\", which one file system can take for the same name")
      endif()
      _pelgen_refuse("pelgen_make_palette: a palette named \"${name}\" is made already${as}; give this one "
        "another name")
    endif()
  endforeach()
  set(target "pelgen_palette_${name}")
  if(TARGET "${target}")
    _pelgen_refuse("pelgen_make_palette: the target ${target}, which would make the palette ${name}, is one "
      "of the project's own; give the made palette another name")
  endif()

  # The options, in make's words.
  set(options "")
  set(count 16)
  if(DEFINED arg_COLOURS)
    if(NOT arg_COLOURS MATCHES "^(0?[1-9]|1[0-6])$")
      _pelgen_refuse("pelgen_make_palette: COLOURS \"${arg_COLOURS}\" for ${what} is no count of colours; it "
        "takes one from 1 to 16")
    endif()
    math(EXPR count "${arg_COLOURS}")
    list(APPEND options --colours ${count})
  endif()
  # An index the palette has: below COLOURS.
  math(EXPR highest "${count} - 1")
  set(transparent "")
  if(DEFINED arg_TRANSPARENT)
    if(NOT arg_TRANSPARENT MATCHES "^(0?[0-9]|1[0-5])$" OR arg_TRANSPARENT GREATER highest)
      _pelgen_refuse("pelgen_make_palette: TRANSPARENT \"${arg_TRANSPARENT}\" for ${what} is no index of its "
        "${count} colours; it takes one from 0 to ${highest}")
    endif()
    math(EXPR transparent "${arg_TRANSPARENT}")
    if(count EQUAL 1)
      # make refuses it: its one entry would be the transparent one.
      _pelgen_refuse("pelgen_make_palette: TRANSPARENT ${transparent} for ${what} leaves no entry of COLOURS 1 "
        "for the opaque pixels; give COLOURS 2 or more")
    endif()
    list(APPEND options --transparent ${transparent})
  endif()
  set(kept "")
  foreach(keep IN LISTS arg_KEEP)
    if(keep MATCHES "^([0-9]+)=$")
      # `KEEP 0=#000000` unquoted: CMake read the '#' as the start of a
      # comment and took the colour, and the rest of its line, with it.
      _pelgen_refuse("pelgen_make_palette: KEEP \"${keep}\" for ${what} has no colour; an unquoted '#' starts "
        "a CMake comment, which took the colour and the rest of its line: write it without the '#' "
        "(${CMAKE_MATCH_1}=RRGGBB) or quote it (\"${CMAKE_MATCH_1}=#RRGGBB\")")
    endif()
    if(NOT keep MATCHES "^(0?[0-9]|1[0-5])=#?[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]$")
      _pelgen_refuse("pelgen_make_palette: KEEP \"${keep}\" for ${what} is no <index>=<RRGGBB>; it takes an "
        "index from 0 to ${highest}, '=' and a colour of six hex digits (0=000000)")
    endif()
    math(EXPR index "${CMAKE_MATCH_1}")
    if(index GREATER highest)
      _pelgen_refuse("pelgen_make_palette: KEEP \"${keep}\" for ${what} is beyond its ${count} colours; it takes "
        "an index from 0 to ${highest}")
    endif()
    if(index IN_LIST kept)
      _pelgen_refuse("pelgen_make_palette: KEEP gives index ${index} of ${what} two colours; keep one")
    endif()
    list(APPEND kept ${index})
    list(APPEND options --keep "${keep}")
  endforeach()
  set(format "")
  if(DEFINED arg_FORMAT)
    set(formats rgb888 vga6 rgb565 bgr555 rgb444)
    if(NOT arg_FORMAT IN_LIST formats)
      list(JOIN formats ", " names)
      _pelgen_refuse("pelgen_make_palette: FORMAT \"${arg_FORMAT}\" for ${what} is no format; it takes one "
        "of ${names}")
    endif()
    set(format "${arg_FORMAT}")
    list(APPEND options --format ${format})
  endif()
  set(like_rule "")
  set(like_target "")
  if(DEFINED arg_LIKE)
    _pelgen_palette_file(pelgen_make_palette "${arg_LIKE}" " (LIKE of ${what})" like like_rule)
    set(like_target "${made_target}")
    list(APPEND options --like "${like}")
  endif()

  # The pictures, each once: a picture given twice would weigh twice.
  set(pictures "${arg_UNPARSED_ARGUMENTS}")
  list(LENGTH pictures pictures_given)
  if(pictures_given EQUAL 0)
    _pelgen_refuse("pelgen_make_palette: ${what} needs the pictures it is made for")
  endif()
  set(inputs "")
  set(input_rules "")
  foreach(picture IN LISTS pictures)
    cmake_path(ABSOLUTE_PATH picture BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE input)
    _pelgen_check_path(pelgen_make_palette "the picture" "${picture}" "${input}" " (for ${what})" rule)
    get_property(generated SOURCE "${input}" PROPERTY GENERATED)
    if(NOT EXISTS "${input}" AND NOT generated)
      _pelgen_refuse("pelgen_make_palette: the picture ${picture} (for ${what}) does not exist (${input}); if "
        "the build makes it, mark it so with set_source_files_properties(${picture} PROPERTIES GENERATED TRUE)")
    endif()
    if(input IN_LIST inputs)
      _pelgen_refuse("pelgen_make_palette: the picture ${picture} is given twice for ${what}; name each picture once")
    endif()
    list(APPEND inputs "${input}")
    list(APPEND input_rules "${rule}")
  endforeach()

  _pelgen_build_step(pelgen_make_palette step step_depends step_targets)
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/pelgen/palettes")
  set(output "${folder}/${name}.gpl")
  file(MAKE_DIRECTORY "${folder}")
  set(shown_pictures "${pictures_given} pictures")
  if(pictures_given EQUAL 1)
    set(shown_pictures "1 picture")
  endif()
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" "-DPELGEN_MADE=${name}" -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pelgenMakeStep.cmake"
      -- ${palette_command} make ${options} ${inputs} "${output}"
    # Fails, silently, when the step above made no palette.
    COMMAND "${CMAKE_COMMAND}" -E compare_files "${output}" "${output}"
    WORKING_DIRECTORY "${folder}"
    # A changed option is a new command line, which Ninja and make (by the
    # rule's hash) both take for a reason to run it again.
    DEPENDS ${input_rules} ${like_rule} "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pelgenMakeStep.cmake"
      ${step_depends}
    COMMENT "pelgen-palette: ${shown_pictures} -> ${name}.gpl"
    VERBATIM)
  add_custom_target("${target}" ALL DEPENDS "${output}")
  if(step_targets)
    add_dependencies("${target}" ${step_targets})
  endif()
  if(like_target)
    add_dependencies("${target}" "${like_target}")
  endif()
  _pelgen_register_made_palette("${name}" "${output}" "${target}" "${transparent}" "${format}")
endfunction()
