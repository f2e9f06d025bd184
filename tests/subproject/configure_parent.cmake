# SPDX-License-Identifier: Apache-2.0
# Configures tests/subproject/parent, which takes hostcrypt in with add_subdirectory,
# while GoogleTest cannot be found: hostcrypt as a sub-project with its defaults
# must not look for it.  Run with cmake -P; arguments:
#   SOURCE     hostcrypt's source folder     WORK   a scratch build folder
#   GENERATOR  the CMake generator           TOOLCHAIN, C_COMPILER, CXX_COMPILER,
#                                            WINDOWS_DEPS_PREFIX (optional)
file(REMOVE_RECURSE ${WORK})
set(args
  -S ${SOURCE}/tests/subproject/parent -B ${WORK} -G ${GENERATOR}
  -DHOSTCRYPT_SOURCE_DIR=${SOURCE}
  -DCMAKE_BUILD_TYPE=Debug -DPARENT_EXPECTED_BUILD_TYPE=Debug
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DGTest_DIR=${WORK}/no-gtest)
if(TOOLCHAIN)
  list(APPEND args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
if(WINDOWS_DEPS_PREFIX)
  # The Windows toolchains: the same cross-built dependencies as the outer build.
  list(APPEND args -DHC_WINDOWS_DEPS_PREFIX=${WINDOWS_DEPS_PREFIX})
endif()
if(C_COMPILER)
  list(APPEND args -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
file(REMOVE_RECURSE ${WORK})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring a parent project with add_subdirectory(hostcrypt) failed:\n${out}")
endif()
