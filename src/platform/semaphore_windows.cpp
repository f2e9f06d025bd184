// SPDX-License-Identifier: Apache-2.0
// The counting semaphore on Windows is a Win32 semaphore object: unnamed,
// default security, created with CreateSemaphoreW.
#include <windows.h>

#include "platform/semaphore.h"

namespace hc::platform {

Semaphore::Semaphore(int32_t initialCount, int32_t maximumCount)
    : handle_(CreateSemaphoreW(nullptr, initialCount, maximumCount, nullptr)) {}

Semaphore::~Semaphore() {
    if (handle_ != nullptr) CloseHandle(handle_);
}

void Semaphore::Wait() {
    // A failed wait must not let the caller go on as if it had been woken:
    // the operation lock would then admit two holders.  Such a failure is not
    // expected for a live handle; it is retried rather than ignored.
    while (WaitForSingleObject(handle_, INFINITE) != WAIT_OBJECT_0) Sleep(1);
}

bool Semaphore::Release(int32_t count) {
    if (count <= 0) return false;
    // ReleaseSemaphore refuses, adding nothing, a count that would pass the maximum.
    return ReleaseSemaphore(handle_, count, nullptr) != FALSE;
}

}  // namespace hc::platform
