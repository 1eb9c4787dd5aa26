# SPDX-License-Identifier: MIT
# Installing pelgen: the tools, their man pages, the licence and changelog,
# and a CMake package that gives find_package(pelgen) users the imported
# tools and pelgen_add_bitmap; and cpack -G DEB to make a Debian package.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The package holds no libraries, only tools for the build machine, so it
# lives under share/ and fits builds for any architecture (32-bit and cross
# builds too); lib/<multiarch> would hide it from them.
set(PELGEN_CMAKE_DIR "${CMAKE_INSTALL_DATADIR}/cmake/pelgen")

install(TARGETS pelgen pelgen-palette EXPORT pelgenTargets RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# The build step's helper is no command for people: libexec, off the PATH.
install(TARGETS pelgen-run EXPORT pelgenTargets RUNTIME DESTINATION "${CMAKE_INSTALL_LIBEXECDIR}/pelgen")

# Made from the project's own files when configuring: the man pages with
# project()'s version, the Debian changelog from CHANGELOG.md and the Debian
# copyright file from LICENSE (cmake/debianDocs.cmake). Where gzip is found
# the man pages and the changelog are installed gzip-compressed, as Debian
# wants them and man reads them, with no name or time inside.
include("${CMAKE_CURRENT_LIST_DIR}/debianDocs.cmake")
find_program(PELGEN_GZIP gzip)
set(PELGEN_DOCS_DIR "${CMAKE_CURRENT_BINARY_DIR}/pelgen-docs")
function(pelgen_install_compressed file destination)
  if(PELGEN_GZIP)
    execute_process(COMMAND "${PELGEN_GZIP}" -9 -n -c INPUT_FILE "${file}" OUTPUT_FILE "${file}.gz"
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${PELGEN_GZIP} could not compress ${file}")
    endif()
    set(file "${file}.gz")
  endif()
  install(FILES "${file}" DESTINATION "${destination}")
endfunction()
foreach(page pelgen pelgen-palette)
  configure_file(man/${page}.1 "${PELGEN_DOCS_DIR}/${page}.1" @ONLY)
  pelgen_install_compressed("${PELGEN_DOCS_DIR}/${page}.1" "${CMAKE_INSTALL_MANDIR}/man1")
endforeach()
install(FILES palettes/vga.gpl palettes/cga.gpl DESTINATION "${CMAKE_INSTALL_DATADIR}/pelgen/palettes")
install(FILES README.md DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# Who maintains the Debian package: whoever builds it says so when
# configuring. The default names nobody's address: the .invalid domain is
# one that no mail can reach.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "pelgen developers <maintainer@pelgen.invalid>" CACHE STRING
  "Maintainer of the Debian package that cpack -G DEB makes, as \"Name <address>\"")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md" "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE")
pelgen_debian_changelog("${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md" "${PROJECT_VERSION}"
  "${CPACK_DEBIAN_PACKAGE_MAINTAINER}" "${PELGEN_DOCS_DIR}/changelog")
pelgen_install_compressed("${PELGEN_DOCS_DIR}/changelog" "${CMAKE_INSTALL_DOCDIR}")

# Programs linked statically, for speed: the copyright file names the code
# of others they hold, and the package tells lintian why they are so.
set(PELGEN_STATIC_PROGRAMS "")
set(PELGEN_STATIC_RUNTIME "")
set(PELGEN_LINTIAN_OVERRIDES "")
foreach(program pelgen pelgen-palette pelgen-run)
  get_target_property(options ${program} LINK_OPTIONS)
  set(where "usr/${CMAKE_INSTALL_BINDIR}/${program}")
  if(program STREQUAL "pelgen-run")
    set(where "usr/${CMAKE_INSTALL_LIBEXECDIR}/pelgen/${program}")
  endif()
  if(options MATCHES "(^|;)-static(;|$)")
    list(APPEND PELGEN_STATIC_PROGRAMS ${program})
    string(APPEND PELGEN_LINTIAN_OVERRIDES
      "# ${program} starts once for every picture a build converts: linked statically\n"
      "# it starts in well under half the time that loading the C++ runtime takes.\n"
      "statically-linked-binary [${where}]\n")
  elseif(options MATCHES "(^|;)-static-lib(stdc\\+\\+|gcc)(;|$)")
    list(APPEND PELGEN_STATIC_RUNTIME ${program})
  endif()
endforeach()
pelgen_debian_copyright("${CMAKE_CURRENT_SOURCE_DIR}/LICENSE" "${PELGEN_DOCS_DIR}/copyright"
  STATIC ${PELGEN_STATIC_PROGRAMS} RUNTIME ${PELGEN_STATIC_RUNTIME})
install(FILES "${PELGEN_DOCS_DIR}/copyright" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
if(NOT PELGEN_LINTIAN_OVERRIDES STREQUAL "")
  file(WRITE "${PELGEN_DOCS_DIR}/lintian-overrides" "${PELGEN_LINTIAN_OVERRIDES}")
  install(FILES "${PELGEN_DOCS_DIR}/lintian-overrides" DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides"
    RENAME pelgen)
endif()
# The guides beside it, where the README's links find them.
install(DIRECTORY docs/ DESTINATION "${CMAKE_INSTALL_DOCDIR}/docs" FILES_MATCHING PATTERN "*.md")
install(EXPORT pelgenTargets NAMESPACE pelgen:: DESTINATION "${PELGEN_CMAKE_DIR}")
write_basic_package_version_file("${CMAKE_CURRENT_BINARY_DIR}/pelgenConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES
    cmake/pelgenConfig.cmake
    cmake/pelgenBitmap.cmake
    cmake/pelgenPalette.cmake
    cmake/pelgenMadePalette.cmake
    cmake/pelgenMakeStep.cmake
    cmake/pelgenFramesStep.cmake
    cmake/pelgenPrintable.cmake
    "${CMAKE_CURRENT_BINARY_DIR}/pelgenConfigVersion.cmake"
  DESTINATION "${PELGEN_CMAKE_DIR}")

# Packaging is for pelgen's own build, never for a project that includes it.
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()
set(CPACK_PACKAGE_NAME pelgen)
set(CPACK_PACKAGE_VENDOR "pelgen developers")
set(CPACK_PACKAGE_CONTACT "${CPACK_DEBIAN_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The description's lines fit in 80 columns, as Debian's tools want them.
if(PNG_FOUND)
  set(pictures "PNG and BMP pictures")
else()
  set(pictures "BMP pictures")
endif()
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "pelgen turns a 16-colour BMP (4 bits per pixel, no compression) into C\n"
  "source: an unsigned char array with two colour indices per byte and a\n"
  "BitmapData descriptor, so that a picture compiles into a game or firmware.\n"
  "\n"
  "pelgen-palette compares a picture's colours with the palette a program\n"
  "draws with, and turns ${pictures} of every depth into the BMP\n"
  "that pelgen converts. The CMake function pelgen_add_bitmap runs both at\n"
  "build time.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# Depends: what the programs link, as dpkg-shlibdeps finds it in them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/cpackChecks.cmake")
set(CPACK_STRIP_FILES ON)
include(CPack)
