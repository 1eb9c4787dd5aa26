#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds pelgen and runs every test:
#   1. the suite in the release build (g++, warnings as errors);
#   2. the same suite with every pelgen run under valgrind memcheck;
#   3. pelgen.exe cross-built with mingw-w64, and the end-to-end suites run
#      on it under wine (CR LF line ends, same texts and statuses);
#      (the release suite also cross-builds users' projects for 32- and
#      64-bit Windows and runs them under wine)
#   4. the suite built by clang with AddressSanitizer and UBSan;
#   5. bounded libFuzzer runs over the real inspection and conversion, over
#      pelgen-palette's readers, check and remap, the C-file reader, the
#      palette files with export, the view's scaling and drawing,
#      pelgen-run's capture of pelgen's text, and the frames of GIF,
#      Aseprite, PNG and BMP sources with a sheet cut out of them.
# Any failure, sanitizer report or valgrind error stops it with a non-zero status.
#
# On a Debian machine it first installs what the tests need and is missing:
# as root with apt-get, otherwise through sudo; without either it stops at
# once with the command to run. From then on a missing tool fails its test
# rather than skipping it.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

step() { printf '\n==== %s\n' "$*"; }

# Build tools (both generators) and GoogleTest; clang with its sanitizer and
# fuzzer runtimes; valgrind; the independent BMP encoders the tests compare
# against; the Windows cross compilers and wine (64- and 32-bit) to run what
# they build; an exFAT driver for the case-insensitive file system test;
# libpng, through which pelgen-palette reads and writes PNG; giflib, through
# which it reads GIF animations, and zlib, through which it reads Aseprite
# files' cels (the Windows build through mingw's zlib; it has no giflib); dpkg-dev
# (dpkg-shlibdeps gives the Debian package its Depends), lintian to check
# that package, man-db to find the installed man pages; chafa, a terminal
# picture viewer whose drawing the view's is read back and measured against;
# and the bare-metal Arm compiler, which builds the cross-build guide's
# Cortex-M4F firmware (with no C library, so without newlib).
packages=(cmake make ninja-build g++ gcc libgtest-dev libpng-dev libgif-dev zlib1g-dev libz-mingw-w64-dev
  clang libclang-rt-14-dev valgrind
  imagemagick netpbm g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine wine64 wine32:i386
  exfat-fuse exfatprogs dpkg-dev lintian man-db chafa gcc-arm-none-eabi)
if command -v dpkg-query >/dev/null; then
  missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    install=(apt-get install -y -qq --no-install-recommends "${missing[@]}")
    if [ "$(id -u)" -eq 0 ]; then
      sudo=()
    elif command -v sudo >/dev/null && { [ -t 0 ] || sudo -n true 2>/dev/null; }; then
      sudo=(sudo)
    else
      printf 'The tests need these packages, which are missing: %s\nInstall them, then run this again:\n  sudo dpkg --add-architecture i386 && sudo apt-get update && sudo %s\n' \
        "${missing[*]}" "${install[*]}" >&2
      exit 1
    fi
    step "installing ${missing[*]}"
    # wine32 is an i386 package.
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
      "${sudo[@]}" dpkg --add-architecture i386
    fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" "${install[@]}"
  fi
else
  printf 'Not a Debian machine: make sure these (or their equivalents) are installed: %s\n' "${packages[*]}" >&2
fi
export PELGEN_REQUIRE_TEST_TOOLS=1

# One wine prefix for every step, made first and waited for; then one wine
# server is kept for the whole run, so that no run races a server starting
# or stopping between two others. A prefix made before 32-bit wine was
# installed cannot run 32-bit programs, so it is made again.
export WINEPREFIX="$PWD/build-wine" WINEDEBUG=-all
if [ -d "$WINEPREFIX" ] && [ ! -d "$WINEPREFIX/drive_c/windows/syswow64" ]; then
  rm -rf "$WINEPREFIX"
fi
/usr/lib/wine/wine64 wineboot --init </dev/null >/dev/null 2>&1 || true
/usr/lib/wine/wineserver64 -w
/usr/lib/wine/wineserver64 -p </dev/null >/dev/null 2>&1
trap '/usr/lib/wine/wineserver64 -k 2>/dev/null || true' EXIT

step "release build and test suite"
cmake --preset release
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

step "test suite with pelgen under valgrind memcheck"
ctest --preset memcheck -j "$jobs"

step "Windows build and the end-to-end suites under wine"
cmake --preset windows
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"

step "AddressSanitizer and UndefinedBehaviorSanitizer build and test suite"
cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

step "bounded fuzz run"
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
# fuzz_pelgen writes each input to a file: on a memory folder it runs many
# times as fast as on a disk.
fuzz_tmp=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ -w /dev/shm ]; then fuzz_tmp=/dev/shm; fi
TMPDIR=$fuzz_tmp ctest --preset fuzz -j 2
