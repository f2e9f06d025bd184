// A POSIX thread key: its destructor runs at the end of each thread whose
// value is not null.  At unload (dlclose) the keys are deleted, so that no
// thread ending later runs a destructor in a library that has gone; the
// values still held then are left to the process.
#include <pthread.h>

#include <atomic>

#include "platform/lifecycle.h"
#include "platform/thread_slot.h"

namespace hc::platform {
namespace {

constexpr int kMaxSlots = 8;
pthread_key_t g_keys[kMaxSlots];
std::atomic<bool> g_made[kMaxSlots];
std::atomic<int> g_count{0};

void DeleteKeys() {
    for (int i = 0; i < kMaxSlots; ++i)
        if (g_made[i].exchange(false)) pthread_key_delete(g_keys[i]);
}

}  // namespace

ThreadSlot::ThreadSlot(Release release) : key_(0), valid_(false) {
    const int slot = g_count.fetch_add(1);
    if (slot >= kMaxSlots) return;
    if (slot == 0) RegisterUnloadHook(&DeleteKeys);
    if (pthread_key_create(&g_keys[slot], release) != 0) return;
    g_made[slot] = true;
    key_ = static_cast<unsigned long>(slot);
    valid_ = true;
}

void* ThreadSlot::Get() const {
    return valid_ && g_made[key_] ? pthread_getspecific(g_keys[key_]) : nullptr;
}

bool ThreadSlot::Set(void* value) {
    return valid_ && g_made[key_] && pthread_setspecific(g_keys[key_], value) == 0;
}

}  // namespace hc::platform
