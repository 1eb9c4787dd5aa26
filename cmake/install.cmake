# Installing pelgen: the tool, its man page and a CMake package that gives
# find_package(pelgen) users the imported pelgen::pelgen and
# pelgen_add_bitmap; and cpack -G DEB to make a Debian package of the same.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The package holds no libraries, only tools for the build machine, so it
# lives under share/ and fits builds for any architecture (32-bit and cross
# builds too); lib/<multiarch> would hide it from them.
set(PELGEN_CMAKE_DIR "${CMAKE_INSTALL_DATADIR}/cmake/pelgen")

install(TARGETS pelgen pelgen-palette EXPORT pelgenTargets RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# The build step's helper is no command for people: libexec, off the PATH.
install(TARGETS pelgen-run EXPORT pelgenTargets RUNTIME DESTINATION "${CMAKE_INSTALL_LIBEXECDIR}/pelgen")
install(FILES man/pelgen.1 man/pelgen-palette.1 DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES palettes/vga.gpl palettes/cga.gpl DESTINATION "${CMAKE_INSTALL_DATADIR}/pelgen/palettes")
install(FILES README.md DESTINATION "${CMAKE_INSTALL_DOCDIR}")
# The guides beside it, where the README's links find them.
install(DIRECTORY docs/ DESTINATION "${CMAKE_INSTALL_DOCDIR}/docs" FILES_MATCHING PATTERN "*.md")
install(EXPORT pelgenTargets NAMESPACE pelgen:: DESTINATION "${PELGEN_CMAKE_DIR}")
write_basic_package_version_file("${CMAKE_CURRENT_BINARY_DIR}/pelgenConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES
    cmake/pelgenConfig.cmake
    cmake/pelgenBitmap.cmake
    "${CMAKE_CURRENT_BINARY_DIR}/pelgenConfigVersion.cmake"
  DESTINATION "${PELGEN_CMAKE_DIR}")

# Packaging is for pelgen's own build, never for a project that includes it.
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()
set(CPACK_PACKAGE_NAME pelgen)
set(CPACK_PACKAGE_VENDOR "pelgen developers")
set(CPACK_PACKAGE_CONTACT "pelgen developers <pelgen@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "pelgen turns a 16-colour BMP (4 bits per pixel, no compression) into C source: an unsigned char array with two colour indices per byte and a BitmapData descriptor. It comes with a CMake function, pelgen_add_bitmap, that runs it at build time.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
set(CPACK_STRIP_FILES ON)
include(CPack)
