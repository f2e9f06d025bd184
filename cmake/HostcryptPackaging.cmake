# SPDX-License-Identifier: Apache-2.0
# Packages built with CPack (scripts/package.sh runs it; the windows stage of
# scripts/test.sh runs `cpack -G ZIP` in the Windows builds).
#
# Debian: three packages from the install components of HostcryptInstall.cmake
#   libhostcrypt1      Runtime      the shared library (SONAME libhostcrypt.so.1)
#   libhostcrypt-dev   Development  headers, namelink, static library, CMake package, hostcrypt.pc
#   hostcrypt-tools    Tools        the hostcrypt command and its manual page
# Their dependencies on shared libraries come from dpkg-shlibdeps; libhostcrypt1
# ships a shlibs file, so that packages built against it depend on it.  Each
# package carries its copyright file and a Debian changelog (Debian policy
# 12.5 and 12.7; lintian treats their absence as errors).
#
# libhostcrypt1 and libhostcrypt-dev are Multi-Arch: same (every file is in
# the multiarch library folder or the same on every architecture; this CPack
# writes no such field, scripts/package.sh adds it to the control files); the
# library ships a symbols file made from the export lists, which
# scripts/package.sh checks against the built library with dpkg-gensymbols.
# libhostcrypt-dev also carries the HTML API reference (with
# -DHC_INSTALL_API_DOCS=ON, after `--target docs`) and the C examples.
#
# Configure with -DCMAKE_INSTALL_PREFIX=/usr (Debian's multiarch library
# folder follows from it) and -DCMAKE_SKIP_INSTALL_RPATH=ON: a packaged tool
# finds the library in the system folder, without an RPATH.
# Whoever publishes the packages names themselves as their maintainer.
set(HC_PACKAGE_MAINTAINER "The hostcrypt developers <hostcrypt@example.org>" CACHE STRING
    "Maintainer (name <address>) of the packages, also the upstream contact of their copyright file")
option(HC_INSTALL_API_DOCS "Install the HTML API reference (build --target docs first)" OFF)
set(CPACK_PACKAGE_NAME hostcrypt)
set(CPACK_PACKAGE_VENDOR "The hostcrypt developers")
set(CPACK_PACKAGE_CONTACT "${HC_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# No CPACK_PACKAGE_DESCRIPTION_SUMMARY: CPack would put it in front of every
# component's description; each package names its own first line below.
set(HC_DEB_SUMMARY "host-side software cryptography engine for PKCS#11 tokens")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX packages)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB)
endif()
# Windows: a ZIP of the installed tree (bin/hostcrypt.dll, bin/hostcrypt.exe,
# lib/hostcrypt.lib, lib/libhostcrypt.dll.a, lib/hostcrypt.def,
# include/hostcrypt/*.h, the CMake package), named after the processor
# (hostcrypt-1.0.0-windows-i686.zip) and unpacking into one folder of that
# name, with bin/, include/, lib/ and share/ directly in it: the tree is
# relocatable, so the build's install prefix has no place in the ZIP.
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGING_INSTALL_PREFIX /)
  set(CPACK_SYSTEM_NAME windows-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development Tools)
if(NOT HC_BUILD_TOOLS)
  set(CPACK_COMPONENTS_ALL Runtime Development)
endif()

set(HC_DEB_RELEASE 1)
set(HC_DEB_VERSION "${PROJECT_VERSION}-${HC_DEB_RELEASE}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${HC_DEB_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tool needs libhostcrypt.so.1 of this very build, which is not installed
# yet: dpkg-shlibdeps looks for it here and the tool depends on its package
# by name below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libhostcrypt1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "${HC_DEB_SUMMARY}
hostcrypt carries the operations that a PKCS#11 token middleware runs in
software on the host: handle-based symmetric ciphers, digests and RSA with
PKCS#11 result codes, SM2 and SM3, random bytes, and MD5, SHA-1 and X.509
functions under their crypto-library names, behind a plain C ABI.
.
This package holds the shared library.")
# shlibs: "libhostcrypt 1 libhostcrypt1 (>= <version>)"; and the ldconfig
# trigger that a package with a shared library in the system folders carries.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
file(WRITE ${CMAKE_BINARY_DIR}/debian-control/triggers "activate-noawait ldconfig\n")
# symbols: every export, present since 1.0.0 (the version script gives them no
# version node: @Base).
set(HC_DEB_SYMBOLS "libhostcrypt.so.${PROJECT_VERSION_MAJOR} libhostcrypt1 #MINVER#\n")
string(APPEND HC_DEB_SYMBOLS "* Build-Depends-Package: libhostcrypt-dev\n")
foreach(name ${HC_EXPORT_NAMES})
  string(APPEND HC_DEB_SYMBOLS " ${name}@Base 1.0.0\n")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/debian-control/symbols.in "${HC_DEB_SYMBOLS}")
configure_file(${CMAKE_BINARY_DIR}/debian-control/symbols.in ${CMAKE_BINARY_DIR}/debian-control/symbols
               COPYONLY)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${CMAKE_BINARY_DIR}/debian-control/triggers ${CMAKE_BINARY_DIR}/debian-control/symbols)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libhostcrypt-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# The static library links mbed TLS and OpenSSL itself; its CMake component
# and pkg-config's --static line find them through their -dev packages.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "libhostcrypt1 (= ${HC_DEB_VERSION}), libmbedtls-dev, libssl-dev")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "${HC_DEB_SUMMARY} - development files
hostcrypt carries the operations that a PKCS#11 token middleware runs in
software on the host behind a plain C ABI.
.
This package holds the C headers, the static library, the CMake package
(find_package(hostcrypt)), the pkg-config file, the HTML API reference and
C examples, one per algorithm family.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME hostcrypt-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libhostcrypt1 (= ${HC_DEB_VERSION})")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
  "${HC_DEB_SUMMARY} - command-line tool
The hostcrypt command runs the library from the shell: self-tests, digests,
symmetric encryption, random bytes, RSA and SM2 with keys in PEM and DER,
X.509 certificate parsing and a speed measurement.")

# Copyright file and changelog of every package, in /usr/share/doc/<package>.
set(HC_DEB_DOC_DIR ${CMAKE_BINARY_DIR}/debian-doc)
# (string(TIMESTAMP) follows SOURCE_DATE_EPOCH when it is set: reproducible dates.)
string(TIMESTAMP HC_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
find_program(HC_GZIP gzip)
foreach(component Runtime Development Tools)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian-copyright ${HC_DEB_DOC_DIR}/${package}/copyright
                 @ONLY)
  file(WRITE ${HC_DEB_DOC_DIR}/${package}/changelog.Debian
    "${package} (${HC_DEB_VERSION}) unstable; urgency=medium\n\n"
    "  * Package of hostcrypt ${PROJECT_VERSION}.\n\n"
    " -- ${CPACK_PACKAGE_CONTACT}  ${HC_DEB_DATE}\n")
  if(HC_GZIP)
    # gzip -9n: no name or time stamp inside, as Debian asks.
    execute_process(COMMAND ${HC_GZIP} -9nf ${HC_DEB_DOC_DIR}/${package}/changelog.Debian)
  endif()
  if(NOT component STREQUAL "Tools" OR HC_BUILD_TOOLS)
    install(FILES ${HC_DEB_DOC_DIR}/${package}/copyright
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component}
      EXCLUDE_FROM_ALL)
    if(HC_GZIP)
      install(FILES ${HC_DEB_DOC_DIR}/${package}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component}
        EXCLUDE_FROM_ALL)
    endif()
  endif()
endforeach()

# The C examples (the README's, one per algorithm family, and the consumer
# project) and the API reference, in libhostcrypt-dev.
set(HC_DEV_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME})
install(FILES ${HC_README_EXAMPLES} DESTINATION ${HC_DEV_DOC_DIR}/examples COMPONENT Development
        EXCLUDE_FROM_ALL)
install(FILES examples/consumer/CMakeLists.txt examples/consumer/main.c
        DESTINATION ${HC_DEV_DOC_DIR}/examples/consumer COMPONENT Development EXCLUDE_FROM_ALL)
if(HC_INSTALL_API_DOCS)
  install(DIRECTORY ${HC_DOCS_OUTPUT}/html/ DESTINATION ${HC_DEV_DOC_DIR}/html
          COMPONENT Development EXCLUDE_FROM_ALL)
  # Registered with doc-base, so that documentation browsers find it.
  file(WRITE ${HC_DEB_DOC_DIR}/doc-base/libhostcrypt-dev
    "Document: libhostcrypt-dev\n"
    "Title: hostcrypt API reference\n"
    "Author: The hostcrypt developers\n"
    "Abstract: The C interface of the hostcrypt library: every export, record\n"
    " and constant of the public headers.\n"
    "Section: Programming/C\n"
    "\n"
    "Format: HTML\n"
    "Index: ${CMAKE_INSTALL_PREFIX}/${HC_DEV_DOC_DIR}/html/index.html\n"
    "Files: ${CMAKE_INSTALL_PREFIX}/${HC_DEV_DOC_DIR}/html/*.html\n")
  install(FILES ${HC_DEB_DOC_DIR}/doc-base/libhostcrypt-dev
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc-base COMPONENT Development EXCLUDE_FROM_ALL)
endif()

include(CPack)
