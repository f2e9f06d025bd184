// SPDX-License-Identifier: Apache-2.0
#include "platform/critical_section.h"

namespace hc::platform {

namespace {

// Windows critical sections may be entered again by their owner.
void InitRecursive(pthread_mutex_t& mutex) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

}  // namespace

CriticalSection::CriticalSection() { InitRecursive(mutex_); }

// A recursive mutex records its owner's thread id, which the child's thread
// does not have: it is made afresh instead of unlocked.
void CriticalSection::ResetInForkedChild() { InitRecursive(mutex_); }

CriticalSection::~CriticalSection() { pthread_mutex_destroy(&mutex_); }

void CriticalSection::Enter() { pthread_mutex_lock(&mutex_); }

void CriticalSection::Leave() { pthread_mutex_unlock(&mutex_); }

}  // namespace hc::platform
