# SPDX-License-Identifier: Apache-2.0
# The sources of src/cipher, listed so that a new file is a reviewed change.
hc_sources(
  aes_key.cpp
  block_dispatch.cpp
  cipher_exports.cpp
  des_key.cpp
  engine.cpp
  mechanism_table.cpp
  padding.cpp
  rc2_key.cpp
  rc4_key.cpp
  scratch.cpp
  secret_key_generation.cpp
)
