# The sources of src/sm2, listed so that a new file is a reviewed change.
hc_sources(
  base_mult.cpp
  ec_param.cpp
  point.cpp
  public_sum_mult.cpp
  secret_mult.cpp
  sm2_crypt.cpp
  sm2_digest.cpp
  sm2_keygen.cpp
  sm2_sign.cpp
  util.cpp
)
