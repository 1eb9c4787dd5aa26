# SPDX-License-Identifier: MIT
# The pelgen package: the imported tools pelgen::pelgen, pelgen::pelgen-run
# and pelgen::pelgen-palette, built for the machine they were installed on,
# and the CMake function pelgen_add_bitmap, which runs them at build time.
# The package fits any target architecture: the tools run on the build
# machine, whatever the build is for.
include("${CMAKE_CURRENT_LIST_DIR}/pelgenTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/pelgenBitmap.cmake")
set_property(GLOBAL PROPERTY PELGEN_BUILD_STEP
  "$<TARGET_FILE:pelgen::pelgen-run>;$<TARGET_FILE:pelgen::pelgen>")
set_property(GLOBAL PROPERTY PELGEN_BUILD_STEP_DEPENDS "pelgen::pelgen-run;pelgen::pelgen;pelgen::pelgen-palette")
set_property(GLOBAL PROPERTY PELGEN_PALETTE_TOOL "$<TARGET_FILE:pelgen::pelgen-palette>")
set_property(GLOBAL PROPERTY PELGEN_PALETTE_COMMAND "$<TARGET_FILE:pelgen::pelgen-palette>")
# The package is in <datadir>/cmake/pelgen, the palettes in <datadir>/pelgen.
get_filename_component(_pelgen_palettes "${CMAKE_CURRENT_LIST_DIR}/../../pelgen/palettes" ABSOLUTE)
set_property(GLOBAL PROPERTY PELGEN_PALETTES_DIR "${_pelgen_palettes}")
unset(_pelgen_palettes)
