// A recursive mutual-exclusion lock with the Enter/Leave shape of a Windows
// critical section.  Used where the system's algorithms name one.
#pragma once

#include <pthread.h>

namespace hc::platform {

class CriticalSection {
  public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter();
    void Leave();

  private:
    pthread_mutex_t mutex_;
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
