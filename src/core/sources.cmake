# SPDX-License-Identifier: Apache-2.0
# The sources of src/core, listed so that a new file is a reviewed change.
hc_sources(
  byte_queue.cpp
  mechanism_copy.cpp
  registry.cpp
)
