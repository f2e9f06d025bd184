# SPDX-License-Identifier: Apache-2.0
# The sources of src/x509, listed so that a new file is a reviewed change.
hc_sources(
  algorithm_peek.cpp
  legacy_hash_exports.cpp
  pem_block.cpp
  record_fill.cpp
  record_release.cpp
  unique_id_tags.cpp
  x509_error_map.cpp
  x509_parse.cpp
)
