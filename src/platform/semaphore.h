// SPDX-License-Identifier: Apache-2.0
// A counting semaphore with an initial and a maximum count, the shape of a
// Windows semaphore object: Wait blocks until the count is positive and takes
// one; Release adds a count (never beyond the maximum) and wakes the waiters
// that can now take one.
#pragma once

#if !defined(_WIN32)
#include <pthread.h>
#endif

#include <cstdint>

namespace hc::platform {

class Semaphore {
  public:
    Semaphore(int32_t initialCount, int32_t maximumCount);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Waits without time limit.
    void Wait();
    // Adds `count`; false, with nothing added, when `count` is not positive or
    // would pass the maximum.
    bool Release(int32_t count);
#if !defined(_WIN32)
    // In a child process after a fork: the count goes back to `count` and the
    // waiters, threads of the parent that the child does not have, are
    // forgotten.
    void ResetInForkedChild(int32_t count);
#endif

  private:
#if defined(_WIN32)
    void* handle_;  // the semaphore object's HANDLE
#else
    pthread_mutex_t mutex_;
    pthread_cond_t available_;
    int32_t count_;
    int32_t maximum_;
#endif
};

}  // namespace hc::platform
