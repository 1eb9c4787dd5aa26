#!/usr/bin/env bash
# Builds pelgen and runs every test:
#   1. the suite in the release build (g++, warnings as errors);
#   2. the same suite with every pelgen run under valgrind memcheck;
#   3. pelgen.exe cross-built with mingw-w64, and the end-to-end suites run
#      on it under wine (CR LF line ends, same texts and statuses);
#   4. the suite built by clang with AddressSanitizer and UBSan;
#   5. a bounded libFuzzer run over the real inspection and conversion.
# Any failure, sanitizer report or valgrind error stops it with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

step() { printf '\n==== %s\n' "$*"; }

step "release build and test suite"
cmake --preset release
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

step "test suite with pelgen under valgrind memcheck"
ctest --preset memcheck -j "$jobs"

step "Windows build and the end-to-end suites under wine"
cmake --preset windows
cmake --build --preset windows -j "$jobs"
export WINEPREFIX="$PWD/build-windows/wine" WINEDEBUG=-all
# Set up the prefix and wait until that has finished; then keep one wine
# server for the whole run, so that no run races a server starting or
# stopping between two others.
/usr/lib/wine/wine64 wineboot --init </dev/null >/dev/null 2>&1 || true
/usr/lib/wine/wineserver64 -w
/usr/lib/wine/wineserver64 -p </dev/null >/dev/null 2>&1
trap '/usr/lib/wine/wineserver64 -k 2>/dev/null || true' EXIT
ctest --preset windows -j "$jobs"
/usr/lib/wine/wineserver64 -k 2>/dev/null || true
trap - EXIT

step "AddressSanitizer and UndefinedBehaviorSanitizer build and test suite"
cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

step "bounded fuzz run"
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz
