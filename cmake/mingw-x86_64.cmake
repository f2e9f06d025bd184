# SPDX-License-Identifier: Apache-2.0
# Toolchain file of the 64-bit Windows build, cross-compiled with MinGW-w64 on
# Debian (package mingw-w64) and run under Wine:
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
# The libraries it links are cross-built by scripts/install-deps.sh --windows.
set(HC_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
