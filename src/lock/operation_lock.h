// SPDX-License-Identifier: Apache-2.0
// COperationLock: the one process-wide lock that serialises the single-call
// convenience exports (triple DES and RSA).  Constructed at library load,
// destroyed at unload.
#pragma once

#include <cstdint>

#include "platform/critical_section.h"
#include "platform/semaphore.h"

// COperationLock keeps its documented name at global scope.
class COperationLock {
  public:
    COperationLock();
    ~COperationLock();
    COperationLock(const COperationLock&) = delete;
    COperationLock& operator=(const COperationLock&) = delete;

    // Returns when the caller holds the lock exclusively.  Not re-entrant.
    void AcquireExclusive();
    // Gives up the caller's hold and hands the lock straight on: to one
    // exclusive waiter if there is any, else to every shared waiter.
    void Release();

    // The three counters, read together under `guard` (tests and diagnostics).
    struct Counters {
        int32_t sharedWaiters;
        int32_t exclusiveWaiters;
        int32_t holders;
    };
    Counters Snapshot();

    // Around fork(): HoldForFork takes the lock as AcquireExclusive does (no
    // single-call export is halfway through in the child); the parent then
    // lets go as Release does; the child, whose only thread is the one that
    // forked, starts with the lock free, no waiter (the waiters were threads
    // of the parent) and `guard` and the gates made afresh.
    void HoldForFork();
    void ReleaseInParentAfterFork();
    void ResetInChildAfterFork();

  private:
    hc::platform::CriticalSection guard;
    hc::platform::Semaphore* sharedGate;
    hc::platform::Semaphore* exclusiveGate;
    int32_t sharedWaiters;
    int32_t exclusiveWaiters;
    int32_t holders;
};

namespace hc {

// The library's one instance.
COperationLock& OperationLock();

// Holds the library's operation lock exclusively for one scope, so that every
// path of a single-call export releases it.
class OperationLockHold {
  public:
    OperationLockHold() { OperationLock().AcquireExclusive(); }
    ~OperationLockHold() { OperationLock().Release(); }
    OperationLockHold(const OperationLockHold&) = delete;
    OperationLockHold& operator=(const OperationLockHold&) = delete;
};

}  // namespace hc
