# SPDX-License-Identifier: Apache-2.0
# cmake -DMAN=/usr/bin/man -DPAGE=docs/hostcrypt.1 -P check_manual_page.cmake
# Renders the page as man would for a terminal of 80 columns, with every
# warning groff knows switched on; any output on standard error fails.
set(ENV{MANWIDTH} 80)
set(ENV{LC_ALL} C.UTF-8)
execute_process(
  COMMAND ${MAN} --warnings=all -E UTF-8 -l ${PAGE}
  RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "man -l ${PAGE} failed (${rc}): ${warnings}")
endif()
if(NOT warnings STREQUAL "")
  message(FATAL_ERROR "man -l ${PAGE} warns:\n${warnings}")
endif()
if(NOT text MATCHES "hostcrypt speed")
  message(FATAL_ERROR "the rendered page lacks the speed command:\n${text}")
endif()
