# SPDX-License-Identifier: MIT
# The build step of pelgen_add_bitmap when pelgen is built from this source
# tree: pelgen-run and pelgen, which must both run on the build machine.
#
# A native build runs the two it builds. A cross build cannot run those, so
# it builds them a second time with the build machine's C++ compiler, as a
# separate project (ExternalProject) under <build>/pelgen-host; with no such
# compiler (or PELGEN_HOST_BUILD off), it runs the target build through
# CMAKE_CROSSCOMPILING_EMULATOR when one is set. PELGEN_EXECUTABLE, when set,
# overrides all of this.

set_property(GLOBAL PROPERTY PELGEN_PALETTES_DIR "${PROJECT_SOURCE_DIR}/palettes")
if(NOT CMAKE_CROSSCOMPILING)
  set_property(GLOBAL PROPERTY PELGEN_BUILD_STEP "$<TARGET_FILE:pelgen-run>;$<TARGET_FILE:pelgen>")
  set_property(GLOBAL PROPERTY PELGEN_BUILD_STEP_DEPENDS "pelgen-run;pelgen;pelgen-palette")
  set_property(GLOBAL PROPERTY PELGEN_PALETTE_TOOL "$<TARGET_FILE:pelgen-palette>")
  set_property(GLOBAL PROPERTY PELGEN_PALETTE_COMMAND "$<TARGET_FILE:pelgen-palette>")
  return()
endif()
if(PELGEN_EXECUTABLE)
  return()
endif()

option(PELGEN_HOST_BUILD "In a cross build, build pelgen for the build machine to run the conversions" ON)
if(PELGEN_HOST_BUILD)
  find_program(PELGEN_HOST_CXX NAMES c++ g++ clang++ cl NO_CMAKE_FIND_ROOT_PATH
    DOC "The build machine's C++ compiler, which builds the pelgen that runs the conversions")
endif()
if(PELGEN_HOST_BUILD AND PELGEN_HOST_CXX)
  include(ExternalProject)
  set(host "${CMAKE_CURRENT_BINARY_DIR}/pelgen-host")
  set(suffix "")
  if(CMAKE_HOST_WIN32)
    set(suffix ".exe")
  endif()
  set(PELGEN_HOST_CMAKE_ARGS "" CACHE STRING
    "More arguments for configuring the build machine's pelgen (a generator, compiler flags)")
  ExternalProject_Add(pelgen_host_tools
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${host}/build"
    # An empty toolchain file: the build machine's own compiler, whatever
    # CMAKE_TOOLCHAIN_FILE says in the environment.
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=
      "-DCMAKE_CXX_COMPILER=${PELGEN_HOST_CXX}"
      -DCMAKE_BUILD_TYPE=Release
      -DBUILD_TESTING=OFF
      -DPELGEN_INSTALL=OFF
      "-DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${host}/bin"
      "-DCMAKE_RUNTIME_OUTPUT_DIRECTORY_RELEASE=${host}/bin"
      ${PELGEN_HOST_CMAKE_ARGS}
    BUILD_COMMAND "${CMAKE_COMMAND}" --build <BINARY_DIR> --config Release --target pelgen pelgen-run pelgen-palette
    # Rebuilt whenever pelgen's sources change; a no-op otherwise.
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS "${host}/bin/pelgen${suffix}" "${host}/bin/pelgen-run${suffix}" "${host}/bin/pelgen-palette${suffix}"
    INSTALL_COMMAND ""
    EXCLUDE_FROM_ALL ON)
  set_property(GLOBAL PROPERTY PELGEN_BUILD_STEP "${host}/bin/pelgen-run${suffix};${host}/bin/pelgen${suffix}")
  set_property(GLOBAL PROPERTY PELGEN_BUILD_STEP_DEPENDS
    "${host}/bin/pelgen-run${suffix};${host}/bin/pelgen${suffix};${host}/bin/pelgen-palette${suffix}")
  set_property(GLOBAL PROPERTY PELGEN_BUILD_STEP_TARGETS pelgen_host_tools)
  set_property(GLOBAL PROPERTY PELGEN_PALETTE_TOOL "${host}/bin/pelgen-palette${suffix}")
  set_property(GLOBAL PROPERTY PELGEN_PALETTE_COMMAND "${host}/bin/pelgen-palette${suffix}")
elseif(CMAKE_CROSSCOMPILING_EMULATOR)
  # pelgen-run runs under the emulator, and starts pelgen the same way the
  # emulated system would.
  set_property(GLOBAL PROPERTY PELGEN_BUILD_STEP
    "${CMAKE_CROSSCOMPILING_EMULATOR};$<TARGET_FILE:pelgen-run>;$<TARGET_FILE:pelgen>")
  set_property(GLOBAL PROPERTY PELGEN_BUILD_STEP_DEPENDS "pelgen-run;pelgen;pelgen-palette")
  set_property(GLOBAL PROPERTY PELGEN_PALETTE_TOOL "$<TARGET_FILE:pelgen-palette>")
  set_property(GLOBAL PROPERTY PELGEN_PALETTE_COMMAND
    "${CMAKE_CROSSCOMPILING_EMULATOR};$<TARGET_FILE:pelgen-palette>")
else()
  string(CONCAT why
    "this is a cross build, and pelgen built for ${CMAKE_SYSTEM_NAME} cannot run here. Let it be "
    "built for this machine (PELGEN_HOST_BUILD=ON, with a C++ compiler for this machine, found as "
    "PELGEN_HOST_CXX), or set PELGEN_EXECUTABLE to a pelgen built for this machine, or set "
    "CMAKE_CROSSCOMPILING_EMULATOR")
  set_property(GLOBAL PROPERTY PELGEN_BUILD_STEP_MISSING "${why}")
endif()
