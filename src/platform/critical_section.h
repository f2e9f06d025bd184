// SPDX-License-Identifier: Apache-2.0
// A recursive mutual-exclusion lock with the Enter/Leave shape of a Windows
// critical section.  Used where the system's algorithms name one.
#pragma once

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace hc::platform {

class CriticalSection {
  public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter();
    void Leave();
#if !defined(_WIN32)
    // In a child process, after a fork made while the forking thread held
    // it: makes it free again (the child's thread is not its owner any more,
    // so it could not leave it).
    void ResetInForkedChild();
#endif

  private:
#if defined(_WIN32)
    // Room for a CRITICAL_SECTION (24 bytes on i686, 40 on x86_64), so that
    // <windows.h> stays out of the callers; critical_section_windows.cpp checks
    // the size and alignment.
    alignas(void*) unsigned char section_[sizeof(void*) == 8 ? 40 : 24];
#else
    pthread_mutex_t mutex_;
#endif
};

// Holds a critical section for the lifetime of the guard.
class CriticalSectionGuard {
  public:
    explicit CriticalSectionGuard(CriticalSection& cs) : cs_(cs) { cs_.Enter(); }
    ~CriticalSectionGuard() { cs_.Leave(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

  private:
    CriticalSection& cs_;
};

}  // namespace hc::platform
