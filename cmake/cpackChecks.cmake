# SPDX-License-Identifier: MIT
# Read by cpack for each package it makes (CPACK_PROJECT_CONFIG_FILE).
# Without dpkg-shlibdeps cpack would make a Debian package that depends on
# nothing, whose programs do not start where their libraries are missing.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
  find_program(SHLIBDEPS_EXECUTABLE dpkg-shlibdeps)
  if(NOT SHLIBDEPS_EXECUTABLE)
    message(FATAL_ERROR "cpack -G DEB needs dpkg-shlibdeps (Debian: dpkg-dev), which works out the package's Depends")
  endif()
endif()
