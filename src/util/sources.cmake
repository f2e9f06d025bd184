# SPDX-License-Identifier: Apache-2.0
# The sources of src/util, listed so that a new file is a reviewed change.
hc_sources(
  openssl_context.cpp
  wipe.cpp
)
if(WIN32)
  hc_sources(openssl_own_library.cpp)
endif()
