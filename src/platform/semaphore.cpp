// SPDX-License-Identifier: Apache-2.0
#include "platform/semaphore.h"

namespace hc::platform {

Semaphore::Semaphore(int32_t initialCount, int32_t maximumCount)
    : count_(initialCount), maximum_(maximumCount) {
    pthread_mutex_init(&mutex_, nullptr);
    pthread_cond_init(&available_, nullptr);
}

Semaphore::~Semaphore() {
    pthread_cond_destroy(&available_);
    pthread_mutex_destroy(&mutex_);
}

void Semaphore::Wait() {
    pthread_mutex_lock(&mutex_);
    while (count_ == 0) pthread_cond_wait(&available_, &mutex_);
    --count_;
    pthread_mutex_unlock(&mutex_);
}

bool Semaphore::Release(int32_t count) {
    if (count <= 0) return false;
    pthread_mutex_lock(&mutex_);
    const bool fits = count <= maximum_ - count_;
    if (fits) {
        count_ += count;
        if (count == 1)
            pthread_cond_signal(&available_);
        else
            pthread_cond_broadcast(&available_);
    }
    pthread_mutex_unlock(&mutex_);
    return fits;
}

void Semaphore::ResetInForkedChild(int32_t count) {
    pthread_mutex_init(&mutex_, nullptr);
    pthread_cond_init(&available_, nullptr);
    count_ = count;
}

}  // namespace hc::platform
