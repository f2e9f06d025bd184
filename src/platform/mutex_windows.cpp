// SPDX-License-Identifier: Apache-2.0
// The plain lock on Windows is a slim reader/writer lock taken exclusively:
// statically initialisable (all zero) and never destroyed.
#include <windows.h>

#include "platform/mutex.h"

#include <type_traits>

namespace hc::platform {
namespace {

static_assert(sizeof(void*) == sizeof(SRWLOCK) && alignof(void*) >= alignof(SRWLOCK),
              "Mutex reserves exactly an SRWLOCK");
static_assert(std::is_trivially_destructible<Mutex>::value, "Mutex needs no destruction");

SRWLOCK* Native(void** storage) { return reinterpret_cast<SRWLOCK*>(storage); }

}  // namespace

void Mutex::lock() { AcquireSRWLockExclusive(Native(&lock_)); }

bool Mutex::try_lock() { return TryAcquireSRWLockExclusive(Native(&lock_)) != 0; }

void Mutex::unlock() { ReleaseSRWLockExclusive(Native(&lock_)); }

}  // namespace hc::platform
