# SPDX-License-Identifier: Apache-2.0
# The sources of src/api, listed so that a new file is a reviewed change.
hc_sources(
  delete_key.cpp
  key_pair_exports.cpp
  key_pair_single_calls.cpp
  keys.cpp
  rsa_single_call_exports.cpp
  triple_des_exports.cpp
)
