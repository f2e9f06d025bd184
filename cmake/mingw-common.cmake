# SPDX-License-Identifier: Apache-2.0
# Shared part of cmake/mingw-i686.cmake and cmake/mingw-x86_64.cmake (HC_MINGW_ARCH set
# by them).  The POSIX-thread flavour of the MinGW-w64 compilers: it has std::thread
# and std::mutex, which the win32 flavour of GCC 12 lacks.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${HC_MINGW_ARCH})
set(HC_MINGW_TRIPLE ${HC_MINGW_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${HC_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HC_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${HC_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${HC_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${HC_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${HC_MINGW_TRIPLE}-objdump CACHE FILEPATH "")

# Self-contained binaries: libgcc, libstdc++ and winpthread linked in, so that a
# program or the DLL needs only the DLLs that every Windows has.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)

# The cross-built mbed TLS, OpenSSL and GoogleTest (scripts/install-deps.sh --windows).
# Looked up once and kept in the cache (a re-run of CMake from the build may not
# see HC_WINDOWS_DEPS); looked up again when the cached prefix has gone.
if(NOT HC_WINDOWS_DEPS_PREFIX OR NOT EXISTS "${HC_WINDOWS_DEPS_PREFIX}/.complete")
  execute_process(
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows-deps.sh --prefix ${HC_MINGW_ARCH}
    OUTPUT_VARIABLE HC_WINDOWS_DEPS_PREFIX OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(HC_WINDOWS_DEPS_PREFIX ${HC_WINDOWS_DEPS_PREFIX} CACHE PATH
  "Prefix of the cross-built dependencies of this architecture" FORCE)
# Appended, so that a consumer may add its own roots (-DCMAKE_FIND_ROOT_PATH=PREFIX).
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${HC_MINGW_TRIPLE} ${HC_WINDOWS_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(OPENSSL_USE_STATIC_LIBS TRUE)

# Test programs run under Wine (quietly, in hostcrypt's own prefix): ctest and
# GoogleTest's discovery go through scripts/wine-run.sh.
get_filename_component(HC_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${HC_WINE_RUN})
