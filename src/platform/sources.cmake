# SPDX-License-Identifier: Apache-2.0
# The sources of src/platform, listed so that a new file is a reviewed change.
# Each service has one file per platform; the build takes the one of its target
# (the files without a suffix are the POSIX ones).
hc_sources(
  cpu_features.cpp
  debug_channel.cpp
  lifecycle.cpp
)
if(WIN32)
  hc_sources(
    critical_section_windows.cpp
    debug_output_windows.cpp
    fork_locks_windows.cpp
    kernel_random_windows.cpp
    lifecycle_windows.cpp
    mutex_windows.cpp
    semaphore_windows.cpp
    thread_slot_windows.cpp
  )
else()
  hc_sources(
    critical_section.cpp
    debug_output_posix.cpp
    fork_locks.cpp
    kernel_random.cpp
    lifecycle_posix.cpp
    semaphore.cpp
    thread_slot.cpp
  )
endif()
