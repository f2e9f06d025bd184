# SPDX-License-Identifier: Apache-2.0
# The sources of src/sm2, listed so that a new file is a reviewed change.
hc_sources(
  base_mult.cpp
  field_inverse.cpp
  field_variant.cpp
  field_mul32.cpp
  jacobian.cpp
  kdf.cpp
  nonce.cpp
  point.cpp
  private_key.cpp
  public_sum_mult.cpp
  scalar_draw.cpp
  secret_mult.cpp
  sm2_crypt.cpp
  sm2_digest.cpp
  sm2_keygen.cpp
  sm2_sign.cpp
)
