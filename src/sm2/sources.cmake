# The sources of src/sm2, listed so that a new file is a reviewed change.
hc_sources(
  ec_param.cpp
  sm2_crypt.cpp
  sm2_digest.cpp
  sm2_keygen.cpp
  sm2_sign.cpp
  util.cpp
)
