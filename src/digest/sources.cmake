# SPDX-License-Identifier: Apache-2.0
# The sources of src/digest, listed so that a new file is a reviewed change.
hc_sources(
  digest_classes.cpp
  digest_exports.cpp
  digest_factory.cpp
  digest_steps.cpp
  md2_backend.cpp
  openssl_hash_backends.cpp
)
