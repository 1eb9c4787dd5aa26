# SPDX-License-Identifier: MIT
# Cross-compiling for Windows with Debian's mingw-w64, for the architecture
# that the including toolchain file sets in PELGEN_MINGW_ARCH (x86_64, i686).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${PELGEN_MINGW_ARCH})

set(CMAKE_C_COMPILER ${PELGEN_MINGW_ARCH}-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER ${PELGEN_MINGW_ARCH}-w64-mingw32-g++)
set(CMAKE_RC_COMPILER ${PELGEN_MINGW_ARCH}-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PELGEN_MINGW_ARCH}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A self-contained .exe: no libgcc or libstdc++ DLLs to ship beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# zlib linked in as well (Debian's libz-mingw-w64-dev has both): the
# import library would have the .exe look for a zlib1.dll beside it.
set(ZLIB_USE_STATIC_LIBS ON)
