# The sources of src/api, listed so that a new file is a reviewed change.
hc_sources(
  delete_key.cpp
  keys.cpp
)
