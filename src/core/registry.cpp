// SPDX-License-Identifier: Apache-2.0
// The context registry.  Registration order is an intrusive list (the
// teardown walks it front to back); lookups go through an index of the exact
// addresses split into shards, each with its own lock on its own cache line,
// so that lookups of different handles from different threads do not
// serialise and their cost does not grow with the number of live records.
// Creation and deletion take the registry's writer lock first and then the
// one shard they change; a lookup takes only its shard's lock.  The records
// themselves are not guarded.
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>

#include "core/context.h"
#include "core/digest_obj.h"
#include "core/mechanism_copy.h"
#include "core/secret_key.h"
#include "platform/fork_locks.h"
#include "platform/lifecycle.h"
#include "platform/mutex.h"
#include "util/openssl_context.h"
#include "util/spare_blocks.h"
#include "util/wipe.h"

namespace {

using hc::HandleOf;

// A record and its registry links in one allocation; the record comes first,
// so the handle (the record's address) is the slot's address too.
struct Slot {
    CContextObj record;
    Slot* prev;  // registration order
    Slot* next;
    Slot* bucketNext;  // the shard's hash chain
};
static_assert(offsetof(Slot, record) == 0, "the handle is the slot's address");

// One part of the index: a chained hash table of the slots whose handles
// hash here.  It grows by doubling; when that memory cannot be had the
// chains just get longer.
struct alignas(64) Shard {
    hc::platform::Mutex lock;
    Slot** buckets = nullptr;
    std::size_t bucketCount = 0;
    std::size_t size = 0;

    static std::size_t Hash(CSP_HANDLE handle) {
        // Records are at least 16-byte aligned: drop the low bits, then mix.
        return static_cast<std::size_t>(
            (static_cast<uint64_t>(handle) >> 4) * 0x9E3779B97F4A7C15ull >> 32);
    }

    Slot* Find(CSP_HANDLE handle) const {
        if (bucketCount == 0) return nullptr;
        for (Slot* s = buckets[Hash(handle) & (bucketCount - 1)]; s != nullptr; s = s->bucketNext)
            if (HandleOf(&s->record) == handle) return s;
        return nullptr;
    }

    // False only when the first bucket array cannot be allocated.
    bool Insert(Slot* slot) {
        if (size >= 2 * bucketCount) Grow();
        if (bucketCount == 0) return false;
        Slot*& head = buckets[Hash(HandleOf(&slot->record)) & (bucketCount - 1)];
        slot->bucketNext = head;
        head = slot;
        ++size;
        return true;
    }

    void Erase(Slot* slot) {
        Slot** link = &buckets[Hash(HandleOf(&slot->record)) & (bucketCount - 1)];
        while (*link != slot) link = &(*link)->bucketNext;
        *link = slot->bucketNext;
        --size;
    }

    void Grow() {
        const std::size_t count = bucketCount == 0 ? 8 : 2 * bucketCount;
        auto** fresh = new (std::nothrow) Slot*[count]();
        if (fresh == nullptr) return;
        for (std::size_t i = 0; i < bucketCount; ++i)
            for (Slot* s = buckets[i]; s != nullptr;) {
                Slot* next = s->bucketNext;
                Slot*& head = fresh[Hash(HandleOf(&s->record)) & (count - 1)];
                s->bucketNext = head;
                head = s;
                s = next;
            }
        delete[] buckets;
        buckets = fresh;
        bucketCount = count;
    }

    void Release() {
        delete[] buckets;
        buckets = nullptr;
        bucketCount = size = 0;
    }
};

// Enough that the handles of a few busy threads rarely share a shard.
constexpr std::size_t kShards = 256;

struct Registry {
    hc::platform::Mutex writer;  // creation, deletion, teardown; then one shard lock
    Slot* first = nullptr;
    Slot* last = nullptr;
    std::size_t count = 0;
    bool hookRegistered = false;
    Shard shards[kShards];

    Shard& ShardOf(CSP_HANDLE handle) { return shards[(Shard::Hash(handle) >> 16) % kShards]; }
};

// Blocks of records that went, wiped, for the next records; freed at unload
// with the registry's index.
hc::SpareBlocks<sizeof(Slot)> g_spareSlots;
hc::SpareBlocks<sizeof(Slot)>& SpareSlots() { return g_spareSlots; }

// The registry must outlive C++ static destructors, because its teardown runs
// from the unload hook, and must not outlive the library (a host that loads
// and unloads the library per session would grow by it): static storage,
// constant-initialised, with a trivial destructor (its locks need none).
Registry& TheRegistry() {
    static_assert(std::is_trivially_destructible<Registry>::value,
                  "the registry stays usable after C++ static destructors");
    static Registry registry;
    return registry;
}

// What the library made in OpenSSL goes last at unload, after the records
// and everything else that was made in it: registered while the library
// loads, before any hook that is registered on first use.
const hc::platform::LoadHookRegistration kOpenSslLifecycle(nullptr, &hc::ReleaseOpenSslContext);

// Around fork(): the writer lock is held, so no record is being created or
// deleted and no shard is being changed.  A lookup holds only its shard's
// lock and changes nothing: instead of taking all 256 in every fork, the
// child makes them afresh (a lookup of the parent's may have held one).
void LockForFork() { TheRegistry().writer.lock(); }
void UnlockInParentAfterFork() { TheRegistry().writer.unlock(); }
void ResetInChildAfterFork() {
    Registry& registry = TheRegistry();
    for (Shard& shard : registry.shards) new (&shard.lock) hc::platform::Mutex;
    registry.writer.unlock();
}

// The registry with its fork handlers, registered on its first use.
Registry& ForkSafeRegistry() {
    static const bool registered = [] {
        hc::platform::RegisterForkLock(hc::platform::ForkLockOrder::kRegistry, &LockForFork,
                                       &UnlockInParentAfterFork, &ResetInChildAfterFork);
        return true;
    }();
    (void)registered;
    return TheRegistry();
}

void DeleteKeyObject(CSecretKeyObj*& key) {
    delete key;  // each class wipes its own schedules in its destructor
    key = nullptr;
}

// Record destruction, in the documented order.
void DestroyContext(Slot* slot) {
    CContextObj* record = &slot->record;
    hc::WipeAndDeleteBytes(record->pKeyValue, record->ulKeyValueLen);
    record->pKeyValue = nullptr;
    record->ulKeyValueLen = 0;
    DeleteKeyObject(record->pSecretKey);
    delete record->pDigest;
    record->pDigest = nullptr;
    DeleteKeyObject(record->pRsaPubKey);
    DeleteKeyObject(record->pRsaPriKey);
    hc::SecureWipe(&record->keyPair, sizeof record->keyPair);
    record->pending.Reset();
    hc::ReleaseMechanism(&record->mechanism);
    record->pCurrentKey = nullptr;
    hc::SecureWipe(slot, sizeof *slot);
    slot->~Slot();
    SpareSlots().Give(slot);
}

// Takes a registry lock.  During the teardown at a process exit where the
// system ended the other threads first, a lock one of them held stays held:
// then it is taken only when free, and false says it is held for good.
bool Hold(hc::platform::Mutex& lock) {
    if (!hc::platform::OtherThreadsEnded()) {
        lock.lock();
        return true;
    }
    return lock.try_lock();
}

// Unlinks a registered slot from the order and its shard; the writer lock is
// held, so no shard is being changed: one whose lock an ended lookup held is
// changed all the same.
void Unregister(Registry& registry, Slot* slot) {
    {
        Shard& shard = registry.ShardOf(HandleOf(&slot->record));
        const bool held = Hold(shard.lock);
        shard.Erase(slot);
        if (held) shard.lock.unlock();
    }
    (slot->prev != nullptr ? slot->prev->next : registry.first) = slot->next;
    (slot->next != nullptr ? slot->next->prev : registry.last) = slot->prev;
    --registry.count;
}

}  // namespace

CContextObj* CreateContext() {
    void* block = SpareSlots().Take();
    if (block == nullptr) return nullptr;
    auto* slot = new (block) Slot;
    std::memset(static_cast<void*>(slot), 0, sizeof *slot);
    Registry& registry = ForkSafeRegistry();
    std::lock_guard<hc::platform::Mutex> writer(registry.writer);
    if (!registry.hookRegistered) {
        hc::platform::RegisterUnloadHook(&ReleaseAllContexts);
        registry.hookRegistered = true;
    }
    {
        Shard& shard = registry.ShardOf(HandleOf(&slot->record));
        std::lock_guard<hc::platform::Mutex> hold(shard.lock);
        if (!shard.Insert(slot)) {
            slot->~Slot();
            SpareSlots().Give(slot);
            return nullptr;
        }
    }
    slot->prev = registry.last;
    (registry.last != nullptr ? registry.last->next : registry.first) = slot;
    registry.last = slot;
    ++registry.count;
    return &slot->record;
}

CContextObj* FindContext(CSP_HANDLE handle) {
    if (handle == 0) return nullptr;
    Shard& shard = ForkSafeRegistry().ShardOf(handle);
    std::lock_guard<hc::platform::Mutex> hold(shard.lock);
    Slot* slot = shard.Find(handle);
    return slot == nullptr ? nullptr : &slot->record;
}

bool RemoveContext(CSP_HANDLE handle) {
    if (handle == 0) return true;
    Registry& registry = TheRegistry();
    Slot* slot = nullptr;
    {
        std::lock_guard<hc::platform::Mutex> writer(registry.writer);
        {
            Shard& shard = registry.ShardOf(handle);
            std::lock_guard<hc::platform::Mutex> hold(shard.lock);
            slot = shard.Find(handle);
        }
        if (slot == nullptr) return true;
        Unregister(registry, slot);
    }
    DestroyContext(slot);
    return true;
}

void ReleaseAllContexts() {
    Registry& registry = TheRegistry();
    for (;;) {
        Slot* slot = nullptr;
        {
            // A writer that the system ended may have left the list half
            // changed: the records are left to the process then.
            if (!Hold(registry.writer)) return;
            std::lock_guard<hc::platform::Mutex> writer(registry.writer, std::adopt_lock);
            slot = registry.first;
            if (slot == nullptr) {
                // The index's memory goes too; the next record starts afresh.
                for (Shard& shard : registry.shards) {
                    const bool held = Hold(shard.lock);
                    shard.Release();
                    if (held) shard.lock.unlock();
                }
                SpareSlots().Release();
                return;
            }
            Unregister(registry, slot);
        }
        DestroyContext(slot);
    }
}

std::size_t hc::LiveContextCount() {
    Registry& registry = TheRegistry();
    std::lock_guard<hc::platform::Mutex> writer(registry.writer);
    return registry.count;
}
