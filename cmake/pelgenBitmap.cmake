# pelgen_add_bitmap(<target> <bmp-file> [NAME <root>])
#
# Turns <bmp-file> into C at build time and adds the C file to <target>'s
# sources. The array is PLX_raw_<root> and the descriptor PX_<root>; <root>
# defaults to the BMP's name up to its first '.', and must be a valid C
# identifier. Editing the BMP regenerates the C file; a failed conversion
# fails the build and leaves no C file behind. <target> needs bitmaps.h,
# which declares BitmapData, on its include path.
#
# The tool runs in the output folder with a bare file name, since pelgen
# builds its identifiers from the output name, folders included.
function(pelgen_add_bitmap target bmp)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "NAME" "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "pelgen_add_bitmap: unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "pelgen_add_bitmap: \"${target}\" is not a target")
  endif()
  # The generated file is C, and must be compiled as C: in C++ its const
  # descriptor would have internal linkage and the program could not link.
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT "C" IN_LIST languages)
    message(FATAL_ERROR "pelgen_add_bitmap: the generated file is C; enable C in project() "
      "(for example LANGUAGES C CXX)")
  endif()
  if(NOT TARGET pelgen::pelgen)
    message(FATAL_ERROR "pelgen_add_bitmap: the pelgen::pelgen tool is not known here; "
      "use find_package(pelgen) or add pelgen's source folder first")
  endif()

  cmake_path(ABSOLUTE_PATH bmp BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" OUTPUT_VARIABLE input)
  if(DEFINED arg_NAME)
    set(root "${arg_NAME}")
  else()
    cmake_path(GET input FILENAME root)
    string(REGEX REPLACE "\\..*$" "" root "${root}")
  endif()
  if(NOT root MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "pelgen_add_bitmap: \"${root}\" (from ${bmp}) would make the C identifiers "
      "PLX_raw_${root} and PX_${root}, which are not valid C; give a NAME made of letters, "
      "digits and '_', not starting with a digit")
  endif()

  set(folder "${CMAKE_CURRENT_BINARY_DIR}/pelgen/${target}")
  set(output "${folder}/${root}.c")
  get_property(taken TARGET ${target} PROPERTY PELGEN_BITMAP_ROOTS)
  if(root IN_LIST taken)
    message(FATAL_ERROR "pelgen_add_bitmap: ${target} already has a bitmap named \"${root}\"")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY PELGEN_BITMAP_ROOTS "${root}")
  file(MAKE_DIRECTORY "${folder}")

  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}"
            "-DPELGEN=$<TARGET_FILE:pelgen::pelgen>"
            "-DINPUT=${input}"
            "-DOUTPUT=${root}.c"
            -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pelgenRunTool.cmake"
    WORKING_DIRECTORY "${folder}"
    DEPENDS "${input}" pelgen::pelgen "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pelgenRunTool.cmake"
    COMMENT "pelgen: ${bmp} -> ${root}.c"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
