# The sources of src/digest, listed so that a new file is a reviewed change.
hc_sources(
  digest_exports.cpp
  digest_factory.cpp
  digest_steps.cpp
  md2_obj.cpp
  md5_obj.cpp
  sha1_obj.cpp
  sha256_obj.cpp
  sha512_obj.cpp
)
