# SPDX-License-Identifier: Apache-2.0
# The Windows build (MinGW-w64, see cmake/mingw-*.cmake): system libraries of
# the dependencies, one output folder for programs and the DLL, and the DLL's
# export definition.  Included by CMakeLists.txt after hostcrypt_obj exists.

# Static mbed TLS and OpenSSL call these system DLLs: bcrypt (BCryptGenRandom,
# also the library's own kernel random bytes), ws2_32 and crypt32 (OpenSSL).
set(HC_WINDOWS_SYSTEM_LIBS bcrypt ws2_32 crypt32)
target_link_libraries(hostcrypt_obj PUBLIC ${HC_WINDOWS_SYSTEM_LIBS})
# Unicode Win32 names, and no min/max macros from <windows.h>.
target_compile_definitions(hostcrypt_obj PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

# hc_windows_version_resource(TARGET FILE_NAME DESCRIPTION FILETYPE): the version
# resource that Windows shows in the file's properties.
enable_language(RC)
function(hc_windows_version_resource target file_name description file_type)
  set(HC_RC_NAME ${file_name})
  set(HC_RC_DESCRIPTION ${description})
  set(HC_RC_FILETYPE ${file_type})
  set(rc_file ${PROJECT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/hostcrypt.rc.in ${rc_file} @ONLY)
  target_sources(${target} PRIVATE ${rc_file})
endfunction()

# Programs and hostcrypt.dll side by side, so that every program finds the DLL
# (Windows looks in the program's folder first), as in the installed bin/.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

# The import library in Microsoft's format, for Visual C++ and lld-link, is made
# from the .def file by llvm-dlltool (Debian's llvm; install-deps.sh --windows).
find_program(HC_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-16 llvm-dlltool-15 llvm-dlltool-14)
if(NOT HC_LLVM_DLLTOOL)
  message(FATAL_ERROR "llvm-dlltool not found (package llvm; scripts/install-deps.sh --windows)")
endif()

# hc_windows_dll(TARGET): hostcrypt.dll with exactly the names of the export
# lists (HC_EXPORT_NAMES), undecorated: a .def file generated from the lists,
# which also gives the import libraries: libhostcrypt.dll.a (MinGW's format) and
# hostcrypt.lib (Microsoft's; on i686 the decorated C names such as _Ex_Encrypt
# import the undecorated exports).
function(hc_windows_dll target)
  set(def_file ${PROJECT_BINARY_DIR}/hostcrypt.def)
  string(REPLACE ";" "\n    " def_lines "${HC_EXPORT_NAMES}")
  file(WRITE ${def_file}.in "LIBRARY hostcrypt.dll\nEXPORTS\n    ${def_lines}\n")
  configure_file(${def_file}.in ${def_file} COPYONLY)
  set(HC_DEF_FILE ${def_file} PARENT_SCOPE)
  target_sources(${target} PRIVATE ${def_file})
  hc_windows_version_resource(${target} hostcrypt.dll
    "hostcrypt cryptography engine for PKCS#11 token middleware" VFT_DLL)
  target_link_libraries(${target} PRIVATE ${HC_WINDOWS_SYSTEM_LIBS})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME hostcrypt
    IMPORT_PREFIX lib
    IMPORT_SUFFIX .dll.a
    LINK_DEPENDS ${def_file})
  # cdecl exports on i686 carry no @N suffix; the .def names are the plain ones.
  target_link_options(${target} PRIVATE "LINKER:--kill-at")

  set(machine i386)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(machine i386:x86-64)
  endif()
  set(msvc_lib ${PROJECT_BINARY_DIR}/hostcrypt.lib)
  add_custom_command(OUTPUT ${msvc_lib}
    COMMAND ${HC_LLVM_DLLTOOL} -m ${machine} -d ${def_file} -D hostcrypt.dll -l ${msvc_lib}
    DEPENDS ${def_file}
    COMMENT "Microsoft import library hostcrypt.lib (${machine})"
    VERBATIM)
  add_custom_target(${target}_msvc_import_library ALL DEPENDS ${msvc_lib})
  set(HC_MSVC_IMPORT_LIBRARY ${msvc_lib} PARENT_SCOPE)
endfunction()
