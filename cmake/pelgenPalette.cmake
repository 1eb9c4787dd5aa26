# SPDX-License-Identifier: MIT
# pelgen_add_palette(<target> <palette> [NAME <root>] [FORMAT <format>]
#                    [ORDER shifted|index])
#
# Compiles one palette into <target> as PAL_<root>, once, however many
# pictures draw with it, and declares it in the target's pelgen_bitmaps.h
# (with C linkage in C++). <palette> is a .gpl, .pal, .hex or indexed .png
# or .bmp file, relative to the calling folder, or a palette shipped with
# pelgen by name (vga, cga) or one that pelgen_make_palette makes, as
# PALETTE and PELGEN_PALETTE take it. <root>
# defaults to the palette's name up to its first '.', made a C identifier
# as pelgen_add_bitmap makes a picture's (vga gives PAL_vga); an explicit
# NAME is made of letters, digits and '_'. One PAL_ name per target, in any
# letter case, counting the tables that pictures' EXPORT_PALETTE makes.
#
# FORMAT is what the table holds, for the hardware that loads it:
#   rgb888 (default)  const unsigned char PAL_<root>[16][3], red green blue
#   vga6              const unsigned char PAL_<root>[16][3], each v >> 2
#   rgb565            const unsigned short PAL_<root>[16], rrrrrggggggbbbbb
#   bgr555            const unsigned short PAL_<root>[16], 0bbbbbgggggrrrrr
#   rgb444            const unsigned short PAL_<root>[16], 0x0RGB
# each channel reduced by keeping its top bits; a made palette's default is
# the FORMAT it was made for. ORDER shifted (default)
# puts colour n at entry (n + 1) mod 16, the value pelgen writes for it, so
# PAL_<root>[v] is the colour of value v; ORDER index puts colour n at
# entry n.
#
# The build step is pelgen-palette export, which writes the C file whole
# or not at all; editing the palette re-runs it with no new configure.

function(pelgen_add_palette target palette)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "NAME;FORMAT;ORDER" "")
  _pelgen_check_call(pelgen_add_palette ${target} "the palette ${palette}" "${arg_UNPARSED_ARGUMENTS}"
    "${arg_KEYWORDS_MISSING_VALUES}")

  set(formats rgb888 vga6 rgb565 bgr555 rgb444)
  set(format rgb888)
  if(DEFINED arg_FORMAT)
    if(NOT arg_FORMAT IN_LIST formats)
      list(JOIN formats ", " names)
      _pelgen_refuse("pelgen_add_palette: FORMAT \"${arg_FORMAT}\" for the palette ${palette} is no "
        "format; it takes one of ${names}")
    endif()
    set(format "${arg_FORMAT}")
  endif()
  set(order shifted)
  if(DEFINED arg_ORDER)
    if(NOT arg_ORDER MATCHES "^(shifted|index)$")
      _pelgen_refuse("pelgen_add_palette: ORDER \"${arg_ORDER}\" for the palette ${palette} is no "
        "order; it takes shifted or index")
    endif()
    set(order "${arg_ORDER}")
  endif()

  _pelgen_palette_file(pelgen_add_palette "${palette}" "" file file_rule)
  # A made palette's table is in the format it was made for, unless the
  # call names another.
  if(made_format AND NOT DEFINED arg_FORMAT)
    set(format "${made_format}")
  endif()
  if(DEFINED arg_NAME)
    set(root "${arg_NAME}")
    if(NOT root MATCHES "^[A-Za-z0-9_]+$")
      _pelgen_refuse("pelgen_add_palette: NAME \"${root}\" (for the palette ${palette}) would make the C "
        "identifier PAL_${root}; a NAME is made of letters, digits and '_'")
    endif()
  else()
    _pelgen_default_root("${palette}" root)
    if(root STREQUAL "")
      _pelgen_refuse("pelgen_add_palette: the palette ${palette} has no name before its first '.', so it "
        "would make the identifier PAL_; give it a NAME")
    endif()
  endif()
  _pelgen_claim_palette_name(pelgen_add_palette ${target} "${root}" "the palette ${palette}")
  _pelgen_build_step(pelgen_add_palette step step_depends step_targets)

  set(folder "${CMAKE_CURRENT_BINARY_DIR}/pelgen/${target}")
  file(MAKE_DIRECTORY "${folder}")
  _pelgen_declarations_header(${target} "${folder}/include")
  if(format MATCHES "^(rgb888|vga6)$")
    set(declaration "const unsigned char PAL_${root}[16][3]")
  else()
    set(declaration "const unsigned short PAL_${root}[16]")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY PELGEN_PALETTE_DECLARATIONS "${declaration}")

  # pelgen-palette itself writes the file, through its safe whole-file
  # write: a failed export leaves no C file behind.
  set(output "${folder}/${root}.palette.c")
  _pelgen_printable("${palette}" shown)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${palette_command} export --format ${format} --order ${order} "${file}" "${output}" "${root}"
    DEPENDS "${file_rule}" ${step_depends}
    COMMENT "pelgen-palette: ${shown} -> PAL_${root} (${format}, ${order})"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
  set_source_files_properties("${output}" TARGET_DIRECTORY ${target} PROPERTIES
    LANGUAGE C
    COMPILE_OPTIONS "$<IF:$<C_COMPILER_ID:MSVC>,/w,-w>")
  if(step_targets)
    add_dependencies(${target} ${step_targets})
  endif()
  if(made_target)
    add_dependencies(${target} ${made_target})
  endif()
endfunction()
