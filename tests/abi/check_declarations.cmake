# SPDX-License-Identifier: Apache-2.0
# Every function that the public headers declare with HOSTCRYPT_API must be in
# the export list, and every listed name must be declared: a consumer links
# only what both agree on (the test binaries link the objects and would not
# notice a declared function that the shared library hides).
#   cmake -DHEADERS=<include/hostcrypt> -DEXPECTED=<exports.expected> -P check_declarations.cmake
foreach(var HEADERS EXPECTED)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_declarations: ${var} is not set")
  endif()
endforeach()

file(GLOB headers ${HEADERS}/*.h)
set(declared "")
foreach(header ${headers})
  file(READ ${header} text)
  # Drop the definition of the macro itself, then join lines so that a
  # declaration split over several lines reads as one.
  string(REGEX REPLACE "#[ \t]*define[ \t]+HOSTCRYPT_API[^\n]*" "" text "${text}")
  string(REPLACE "\n" " " text "${text}")
  string(REGEX MATCHALL "HOSTCRYPT_API[^;(]*\\(" decls "${text}")
  foreach(decl ${decls})
    if(decl MATCHES "([A-Za-z_][A-Za-z0-9_]*)[ \t]*\\($")
      list(APPEND declared ${CMAKE_MATCH_1})
    endif()
  endforeach()
endforeach()
list(SORT declared)
list(REMOVE_DUPLICATES declared)

file(STRINGS ${EXPECTED} expected REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
set(undeclared ${expected})
if(declared)
  list(REMOVE_ITEM undeclared ${declared})
endif()
set(unexported ${declared})
list(REMOVE_ITEM unexported ${expected})
list(LENGTH declared n_declared)
message(STATUS "${n_declared} functions declared with HOSTCRYPT_API")
if(unexported)
  string(REPLACE ";" "\n  " t "${unexported}")
  message("declared in include/hostcrypt but not in any src/*/exports.txt:\n  ${t}")
endif()
if(undeclared)
  string(REPLACE ";" "\n  " t "${undeclared}")
  message("exported but declared in no public header:\n  ${t}")
endif()
if(unexported OR undeclared)
  message(FATAL_ERROR "check_declarations: the public headers and the export list differ")
endif()
