# SPDX-License-Identifier: Apache-2.0
# The sources of src/sm3, listed so that a new file is a reviewed change.
hc_sources(
  sm3.cpp
  sm3_compress.cpp
  sm3_compress_portable.cpp
  sm3_compress_sse2.cpp
  sm3_exports.cpp
  sm3_x86_64.cpp
)
