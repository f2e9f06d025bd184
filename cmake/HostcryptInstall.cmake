# SPDX-License-Identifier: Apache-2.0
# Installation: the shared and static libraries, the public headers, a CMake
# package (find_package(hostcrypt) -> hostcrypt::hostcrypt) and hostcrypt.pc.
#
# The shared library carries its dependencies inside (they are private to it),
# so a consumer of hostcrypt::hostcrypt needs neither mbed TLS nor OpenSSL
# headers or packages.  The static library needs them at link time: it lives in
# the package component "static" (find_package(hostcrypt COMPONENTS static) ->
# hostcrypt::hostcrypt_static), whose loading finds mbed TLS, OpenSSL and Threads.
#
# Install components (the Debian packages of cmake/HostcryptPackaging.cmake):
# Runtime (the shared library), Development (headers, namelink, static
# library, CMake package, pkg-config file) and Tools (the command, its manual page).
include(CMakePackageConfigHelpers)

set(HC_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/hostcrypt)

set_target_properties(hostcrypt PROPERTIES EXPORT_NAME hostcrypt)
set_target_properties(hostcrypt_static PROPERTIES EXPORT_NAME hostcrypt_static)
# The static library is C++ inside.  A consumer that is a C project links with
# the C driver, which adds no C++ runtime: the target carries it (and libm), so
# that find_package(hostcrypt COMPONENTS static) works from project(x C) too.
# (Named twice is harmless where the C++ driver links.)  MSVC links its runtime
# by itself.
if(NOT MSVC)
  set_property(TARGET hostcrypt_static APPEND PROPERTY INTERFACE_LINK_LIBRARIES stdc++ m)
endif()

install(TARGETS hostcrypt EXPORT hostcryptTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS hostcrypt_static EXPORT hostcryptStaticTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/hostcrypt DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT Development FILES_MATCHING PATTERN "*.h")
# Windows: beside MinGW's import library, the one in Microsoft's format
# (hostcrypt.lib) and the .def of the DLL's exports, for toolchains that make
# their own import library from it; and the licence, in share/doc/hostcrypt
# (the Debian packages carry it in their copyright files instead).
if(WIN32)
  install(FILES ${HC_MSVC_IMPORT_LIBRARY} ${HC_DEF_FILE}
    DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)
endif()

install(EXPORT hostcryptTargets NAMESPACE hostcrypt::
  FILE hostcryptTargets.cmake DESTINATION ${HC_CMAKE_INSTALL_DIR} COMPONENT Development)
install(EXPORT hostcryptStaticTargets NAMESPACE hostcrypt::
  FILE hostcryptStaticTargets.cmake DESTINATION ${HC_CMAKE_INSTALL_DIR} COMPONENT Development)

configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/hostcryptConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/hostcryptConfig.cmake
  INSTALL_DESTINATION ${HC_CMAKE_INSTALL_DIR})
write_basic_package_version_file(
  ${CMAKE_CURRENT_BINARY_DIR}/hostcryptConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/hostcryptConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/hostcryptConfigVersion.cmake
    ${CMAKE_CURRENT_LIST_DIR}/FindMbedTLS.cmake
  DESTINATION ${HC_CMAKE_INSTALL_DIR} COMPONENT Development)

# pkg-config: `pkg-config --cflags --libs hostcrypt` for the shared library,
# `pkg-config --static --libs hostcrypt` for the static one.
# The file names its folders as plain absolute paths of the prefix it is
# installed to: it is written at install time, so that `cmake --install
# --prefix DIR` (and CPack's staging, which installs for /usr) get their own
# prefix.  A tree moved afterwards is served by pkg-config --define-prefix.
set(HC_PC_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/hostcrypt.pc.in)
set(HC_PC_FILE ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig-install/hostcrypt.pc)
install(CODE "
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  set(HC_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  if(IS_ABSOLUTE \"${CMAKE_INSTALL_LIBDIR}\")
    set(HC_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  else()
    set(HC_PC_LIBDIR \"\\\${exec_prefix}/${CMAKE_INSTALL_LIBDIR}\")
  endif()
  if(IS_ABSOLUTE \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(HC_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  else()
    set(HC_PC_INCLUDEDIR \"\\\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}\")
  endif()
  configure_file(\"${HC_PC_TEMPLATE}\" \"${HC_PC_FILE}\" @ONLY)
" COMPONENT Development)
install(FILES ${HC_PC_FILE} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
