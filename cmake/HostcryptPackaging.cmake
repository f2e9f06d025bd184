# CPack: a package of the installed tree (`cpack` in the build folder).
# Windows builds give a ZIP (bin/hostcrypt.dll, bin/hostcrypt.exe,
# lib/libhostcrypt.dll.a, lib/hostcrypt.def, include/hostcrypt/*.h, the CMake
# package), named after the processor: hostcrypt-1.0.0-windows-i686.zip.
set(CPACK_PACKAGE_NAME hostcrypt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Host-side software cryptography engine for PKCS#11 security-token middleware")
set(CPACK_PACKAGE_CHECKSUM SHA256)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-${CMAKE_SYSTEM_PROCESSOR})
  # The archive unpacks into one folder named like the archive.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
include(CPack)
