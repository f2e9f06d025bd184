# SPDX-License-Identifier: Apache-2.0
# Compares the dynamic symbol table of the built shared library with the list
# of export names, and checks its SONAME.
#   cmake -DNM=... -DOBJDUMP=... -DLIBRARY=... -DEXPECTED=... -DSONAME=... -P check_exports.cmake
foreach(var NM OBJDUMP LIBRARY EXPECTED SONAME)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_exports: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE nm_out ERROR_VARIABLE nm_err RESULT_VARIABLE nm_rc)
if(NOT nm_rc EQUAL 0)
  message(FATAL_ERROR "check_exports: ${NM} failed on ${LIBRARY}: ${nm_err}")
endif()

# Lines are "VALUE TYPE NAME" (or "TYPE NAME"); keep the names, without a version suffix.
string(REPLACE "\n" ";" nm_lines "${nm_out}")
set(actual "")
foreach(line ${nm_lines})
  if(line MATCHES "([^ \t]+)[ \t]*$")
    string(REGEX REPLACE "@.*$" "" name "${CMAKE_MATCH_1}")
    list(APPEND actual "${name}")
  endif()
endforeach()
list(SORT actual)
list(REMOVE_DUPLICATES actual)

file(STRINGS ${EXPECTED} expected REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
list(SORT expected)

set(extra ${actual})
list(REMOVE_ITEM extra ${expected})
set(missing ${expected})
list(REMOVE_ITEM missing ${actual})
list(LENGTH actual n_actual)
list(LENGTH expected n_expected)
message(STATUS "${LIBRARY}: ${n_actual} defined dynamic symbols, ${n_expected} expected")
set(failed FALSE)
if(extra)
  string(REPLACE ";" "\n  " extra_text "${extra}")
  message("exported but not in the list:\n  ${extra_text}")
  set(failed TRUE)
endif()
if(missing)
  string(REPLACE ";" "\n  " missing_text "${missing}")
  message("in the list but not exported:\n  ${missing_text}")
  set(failed TRUE)
endif()

execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE od_out RESULT_VARIABLE od_rc)
if(NOT od_rc EQUAL 0 OR NOT od_out MATCHES "SONAME[ \t]+([^ \t\n]+)")
  message("no SONAME in ${LIBRARY}")
  set(failed TRUE)
elseif(NOT CMAKE_MATCH_1 STREQUAL SONAME)
  message("SONAME is ${CMAKE_MATCH_1}, expected ${SONAME}")
  set(failed TRUE)
endif()

if(failed)
  message(FATAL_ERROR "check_exports: the library's exports differ from the list")
endif()
