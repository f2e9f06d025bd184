// SPDX-License-Identifier: Apache-2.0
// pthread_atfork, installed once, at the first registration.  At dlclose the C
// library drops the handlers of the unloaded library itself.
#include "platform/fork_locks.h"

#include <pthread.h>

#include <atomic>

namespace hc::platform {
namespace {

constexpr int kParts = static_cast<int>(ForkLockOrder::kCount);

struct Part {
    std::atomic<ForkHook> acquire{nullptr};
    std::atomic<ForkHook> releaseParent{nullptr};
    std::atomic<ForkHook> releaseChild{nullptr};
    std::atomic<bool> taken{false};  // registered
};
Part g_parts[kParts];
std::atomic<bool> g_installed{false};

// The releases that belong to the acquires of the fork under way: a part
// registered while a fork runs is released only by the forks that took it.
// The C library runs the handlers of one fork at a time.
ForkHook g_toReleaseInParent[kParts];
ForkHook g_toReleaseInChild[kParts];

void Prepare() {
    for (int i = 0; i < kParts; ++i) {
        const ForkHook acquire = g_parts[i].acquire.load(std::memory_order_acquire);
        g_toReleaseInParent[i] = acquire != nullptr ? g_parts[i].releaseParent.load() : nullptr;
        g_toReleaseInChild[i] = acquire != nullptr ? g_parts[i].releaseChild.load() : nullptr;
        if (acquire != nullptr) acquire();
    }
}
void Parent() {
    for (int i = kParts - 1; i >= 0; --i)
        if (g_toReleaseInParent[i] != nullptr) g_toReleaseInParent[i]();
}
void Child() {
    for (int i = kParts - 1; i >= 0; --i)
        if (g_toReleaseInChild[i] != nullptr) g_toReleaseInChild[i]();
}

}  // namespace

void RegisterForkLock(ForkLockOrder order, ForkHook acquire, ForkHook releaseParent,
                      ForkHook releaseChild) {
    const int index = static_cast<int>(order);
    if (index < 0 || index >= kParts) return;
    Part& part = g_parts[index];
    if (part.taken.exchange(true)) return;
    // The release hooks first: a fork that sees the acquire sees them too.
    part.releaseChild.store(releaseChild, std::memory_order_release);
    part.releaseParent.store(releaseParent, std::memory_order_release);
    part.acquire.store(acquire, std::memory_order_release);
    if (!g_installed.exchange(true)) pthread_atfork(&Prepare, &Parent, &Child);
}

}  // namespace hc::platform
