// A counting semaphore with an initial and a maximum count, the shape of a
// Windows semaphore object: Wait blocks until the count is positive and takes
// one; Release adds a count (never beyond the maximum) and wakes the waiters
// that can now take one.
#pragma once

#include <pthread.h>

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

  private:
    pthread_mutex_t mutex_;
    pthread_cond_t available_;
    int32_t count_;
    int32_t maximum_;
};

}  // namespace hc::platform
