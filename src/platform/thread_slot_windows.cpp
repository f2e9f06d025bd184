// SPDX-License-Identifier: Apache-2.0
// A fiber-local slot: the system calls its callback at the end of each thread
// whose value is not null, and once more for every value still held when the
// slot is freed.  The slot is freed at unload (FreeLibrary), so that no
// thread ending later calls into a library that has gone.
#include <windows.h>

#include "platform/lifecycle.h"
#include "platform/thread_slot.h"

namespace hc::platform {
namespace {

// FlsAlloc takes one callback type for every slot: the slots made here are
// few (one per kind of per-thread state), each with its release function.
constexpr int kMaxSlots = 8;
ThreadSlot::Release g_release[kMaxSlots];
DWORD g_index[kMaxSlots];
LONG g_count = 0;

template <int kSlot>
void NTAPI Callback(PVOID value) {
    if (value != nullptr && g_release[kSlot] != nullptr) g_release[kSlot](value);
}

using FlsCallback = void(NTAPI*)(PVOID);
constexpr FlsCallback kCallbacks[kMaxSlots] = {Callback<0>, Callback<1>, Callback<2>, Callback<3>,
                                               Callback<4>, Callback<5>, Callback<6>, Callback<7>};

void FreeSlots() {
    const LONG count = g_count < kMaxSlots ? g_count : kMaxSlots;
    for (LONG i = 0; i < count; ++i)
        if (g_index[i] != FLS_OUT_OF_INDEXES) FlsFree(g_index[i]);
    g_count = kMaxSlots;  // no slot is made after unload
}

}  // namespace

ThreadSlot::ThreadSlot(Release release) : key_(FLS_OUT_OF_INDEXES), valid_(false) {
    const LONG slot = InterlockedIncrement(&g_count) - 1;
    if (slot >= kMaxSlots) return;
    if (slot == 0) RegisterUnloadHook(&FreeSlots);
    g_release[slot] = release;
    g_index[slot] = FlsAlloc(kCallbacks[slot]);
    if (g_index[slot] == FLS_OUT_OF_INDEXES) return;
    key_ = g_index[slot];
    valid_ = true;
}

void* ThreadSlot::Get() const { return valid_ ? FlsGetValue(static_cast<DWORD>(key_)) : nullptr; }

bool ThreadSlot::Set(void* value) {
    return valid_ && FlsSetValue(static_cast<DWORD>(key_), value) != 0;
}

}  // namespace hc::platform
