// SPDX-License-Identifier: Apache-2.0
// A plain mutual-exclusion lock that needs no destruction: constant-initialised
// and trivially destructible on every platform, so that an object holding one
// can live in static storage that C++ static destructors leave alone (the
// unload hooks may run after them) and still goes with the library at unload.
// std::mutex is not that everywhere: MinGW's has a destructor.  Not recursive.
// Satisfies Lockable (std::lock_guard, std::unique_lock).
#pragma once

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace hc::platform {

class Mutex {
  public:
    constexpr Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

#if defined(_WIN32)
    void lock();
    bool try_lock();
    void unlock();

  private:
    // An SRWLOCK (one pointer, all zero when free), so that <windows.h> stays
    // out of the callers; mutex_windows.cpp checks the size.  It allocates
    // nothing and needs no release.
    void* lock_ = nullptr;
#else
    void lock() { pthread_mutex_lock(&mutex_); }
    bool try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }
    void unlock() { pthread_mutex_unlock(&mutex_); }

  private:
    // A statically initialised default mutex: glibc and the other POSIX C
    // libraries keep it all in place and allocate nothing for it.
    pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
#endif
};

}  // namespace hc::platform
