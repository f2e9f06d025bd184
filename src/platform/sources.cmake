# The sources of src/platform, listed so that a new file is a reviewed change.
hc_sources(
  critical_section.cpp
  debug_channel.cpp
  kernel_random.cpp
  lifecycle.cpp
  semaphore.cpp
)
