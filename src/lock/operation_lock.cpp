// SPDX-License-Identifier: Apache-2.0
// The global operation lock: counters under `guard`, exclusive waiters parked
// on `exclusiveGate`, and direct hand-off: Release makes the woken waiter the
// holder before it leaves `guard`, so a newcomer queues behind it.
#include "lock/operation_lock.h"

#include <new>

#include "platform/fork_locks.h"
#include "platform/lifecycle.h"

namespace {

constexpr int32_t kGateMaximum = 0x7FFFFFFF;

// Plain pointer: the instance is built by the load hook and destroyed by the
// unload hook, independent of C++ static construction order.
COperationLock* g_lock = nullptr;

void HoldForFork() {
    if (g_lock != nullptr) g_lock->HoldForFork();
}
void ReleaseInParent() {
    if (g_lock != nullptr) g_lock->ReleaseInParentAfterFork();
}
void ResetInChild() {
    if (g_lock != nullptr) g_lock->ResetInChildAfterFork();
}

void ConstructLock() {
    if (g_lock == nullptr) g_lock = new COperationLock;
    hc::platform::RegisterForkLock(hc::platform::ForkLockOrder::kOperationLock, &HoldForFork,
                                   &ReleaseInParent, &ResetInChild);
}
void DestroyLock() {
    delete g_lock;
    g_lock = nullptr;
}

const hc::platform::LoadHookRegistration kLockLifecycle(&ConstructLock, &DestroyLock);

}  // namespace

COperationLock::COperationLock()
    : sharedGate(new hc::platform::Semaphore(0, kGateMaximum)),
      exclusiveGate(new hc::platform::Semaphore(0, kGateMaximum)),
      sharedWaiters(0),
      exclusiveWaiters(0),
      holders(0) {}

COperationLock::~COperationLock() {
    sharedWaiters = 0;
    exclusiveWaiters = 0;
    holders = 0;
    delete sharedGate;
    delete exclusiveGate;
}

void COperationLock::AcquireExclusive() {
    guard.Enter();
    bool mustWait = false;
    if (holders == 0) {
        holders = -1;
    } else {
        ++exclusiveWaiters;
        mustWait = true;
    }
    guard.Leave();
    // The releasing thread has made this one the holder when the wait ends.
    if (mustWait) exclusiveGate->Wait();
}

void COperationLock::Release() {
    guard.Enter();
    if (holders > 0)
        --holders;
    else
        ++holders;
    hc::platform::Semaphore* gate = nullptr;
    int32_t count = 1;
    if (holders == 0 && exclusiveWaiters > 0) {
        --exclusiveWaiters;
        holders = -1;
        gate = exclusiveGate;
    } else if (holders == 0 && sharedWaiters > 0) {
        holders = sharedWaiters;
        count = sharedWaiters;
        sharedWaiters = 0;
        gate = sharedGate;
    }
    guard.Leave();
    if (gate != nullptr) gate->Release(count);
}

// `guard` itself is not held across the fork: the child rebuilds it and the
// gates whatever state a queuing thread left them in.
void COperationLock::HoldForFork() { AcquireExclusive(); }

void COperationLock::ReleaseInParentAfterFork() { Release(); }

void COperationLock::ResetInChildAfterFork() {
#if !defined(_WIN32)  // no fork on Windows
    guard.ResetInForkedChild();
    sharedGate->ResetInForkedChild(0);
    exclusiveGate->ResetInForkedChild(0);
#endif
    sharedWaiters = 0;
    exclusiveWaiters = 0;
    holders = 0;
}

COperationLock& hc::OperationLock() {
    // Static construction of another translation unit may run before the load
    // hook of this one; build the instance on that first use.
    ConstructLock();
    return *g_lock;
}

COperationLock::Counters COperationLock::Snapshot() {
    hc::platform::CriticalSectionGuard hold(guard);
    return Counters{sharedWaiters, exclusiveWaiters, holders};
}
