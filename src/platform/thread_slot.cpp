// SPDX-License-Identifier: Apache-2.0
// A POSIX thread key: its destructor runs at the end of each thread whose
// value is not null.  The key holds a node of the slot's list, not the value
// itself, so that the values of threads still alive stay reachable: at unload
// (dlclose, process exit) the keys are deleted first, so that no thread
// ending later runs a destructor in a library that has gone, and then every
// value still held is released, as the Windows slot does.
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <new>

#include "platform/fork_locks.h"
#include "platform/lifecycle.h"
#include "platform/thread_slot.h"

namespace hc::platform {
namespace {

constexpr int kMaxSlots = 8;

// One thread's value in one slot.
struct Node {
    void* value;
    int slot;
    Node* prev;
    Node* next;
};

pthread_key_t g_keys[kMaxSlots];
std::atomic<bool> g_made[kMaxSlots];
std::atomic<int> g_count{0};

// The lists of every slot's nodes, under g_lock; g_released once unload has
// released them (a thread that ends during the unload then leaves its node).
std::mutex g_lock;
ThreadSlot::Release g_release[kMaxSlots];
Node* g_first[kMaxSlots];
bool g_released = false;

void Unlink(Node* node) {
    (node->prev != nullptr ? node->prev->next : g_first[node->slot]) = node->next;
    if (node->next != nullptr) node->next->prev = node->prev;
}

// The keys' destructor: the thread's value goes with its node.
void EndOfThread(void* data) {
    auto* node = static_cast<Node*>(data);
    void* value = nullptr;
    ThreadSlot::Release release = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_released) return;  // unload released it
        Unlink(node);
        value = node->value;
        release = g_release[node->slot];
    }
    delete node;
    if (value != nullptr && release != nullptr) release(value);
}

void DeleteKeysAndReleaseValues() {
    for (int i = 0; i < kMaxSlots; ++i)
        if (g_made[i].exchange(false)) pthread_key_delete(g_keys[i]);
    std::lock_guard<std::mutex> hold(g_lock);
    g_released = true;
    for (int i = 0; i < kMaxSlots; ++i) {
        while (Node* node = g_first[i]) {
            g_first[i] = node->next;
            if (node->value != nullptr && g_release[i] != nullptr) g_release[i](node->value);
            delete node;
        }
    }
}

// A thread that holds g_lock at a fork would leave it held in the child.
void LockLists() { g_lock.lock(); }
void UnlockLists() { g_lock.unlock(); }

Node* NodeOf(unsigned long slot) { return static_cast<Node*>(pthread_getspecific(g_keys[slot])); }

}  // namespace

ThreadSlot::ThreadSlot(Release release) : key_(0), valid_(false) {
    const int slot = g_count.fetch_add(1);
    if (slot >= kMaxSlots) return;
    if (slot == 0) {
        RegisterUnloadHook(&DeleteKeysAndReleaseValues);
        RegisterForkLock(ForkLockOrder::kThreadSlots, &LockLists, &UnlockLists, &UnlockLists);
    }
    g_release[slot] = release;
    if (pthread_key_create(&g_keys[slot], &EndOfThread) != 0) return;
    g_made[slot] = true;
    key_ = static_cast<unsigned long>(slot);
    valid_ = true;
}

void* ThreadSlot::Get() const {
    if (!valid_ || !g_made[key_]) return nullptr;
    const Node* node = NodeOf(key_);
    return node != nullptr ? node->value : nullptr;
}

bool ThreadSlot::Set(void* value) {
    if (!valid_ || !g_made[key_]) return false;
    if (Node* node = NodeOf(key_)) {
        std::lock_guard<std::mutex> hold(g_lock);
        node->value = value;
        return true;
    }
    auto* node = new (std::nothrow) Node{value, static_cast<int>(key_), nullptr, nullptr};
    if (node == nullptr) return false;
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_released || pthread_setspecific(g_keys[key_], node) != 0) {
        delete node;
        return false;
    }
    node->next = g_first[key_];
    if (node->next != nullptr) node->next->prev = node;
    g_first[key_] = node;
    return true;
}

}  // namespace hc::platform
