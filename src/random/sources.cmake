# SPDX-License-Identifier: Apache-2.0
# The sources of src/random, listed so that a new file is a reviewed change.
hc_sources(
  random.cpp
  random_below.cpp
)
