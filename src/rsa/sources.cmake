# SPDX-License-Identifier: Apache-2.0
# The sources of src/rsa, listed so that a new file is a reviewed change.
hc_sources(
  digest_info.cpp
  key_pair_record.cpp
  pkcs1_blocks.cpp
  public_inverse.cpp
  rsa_generate.cpp
  rsa_generate_mbedtls.cpp
  rsa_key_context.cpp
  rsa_key_object.cpp
  rsa_pri_key.cpp
  rsa_pub_key.cpp
  secret_random.cpp
  sign_verify.cpp
  sign_verify_exports.cpp
  single_call_frame.cpp
)
