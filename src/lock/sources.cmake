# SPDX-License-Identifier: Apache-2.0
# The sources of src/lock, listed so that a new file is a reviewed change.
hc_sources(
  operation_lock.cpp
)
