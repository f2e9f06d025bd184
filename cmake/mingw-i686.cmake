# SPDX-License-Identifier: Apache-2.0
# Toolchain file of the 32-bit Windows build, cross-compiled with MinGW-w64 on
# Debian (package mingw-w64) and run under Wine:
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
# The libraries it links are cross-built by scripts/install-deps.sh --windows.
set(HC_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
