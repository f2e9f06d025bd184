// The context registry: registration order is kept in a list (the teardown
// walks it front to back); lookups go through a hash index of the exact
// addresses, so their cost does not grow with the number of live records.
// An internal mutex guards the registry itself: the convenience exports
// create and remove records while handle-based calls may run on other
// threads.  The records themselves are not guarded.
#include <cstring>
#include <list>
#include <mutex>
#include <new>
#include <unordered_map>

#include "core/context.h"
#include "core/digest_obj.h"
#include "core/mechanism_copy.h"
#include "core/secret_key.h"
#include "platform/lifecycle.h"
#include "util/wipe.h"

namespace {

struct Registry {
    std::list<CContextObj*> order;
    std::unordered_map<CSP_HANDLE, std::list<CContextObj*>::iterator> index;
};

// Plain pointers: the registry must outlive C++ static destructors, because its
// teardown runs from the unload hook.
Registry* g_registry = nullptr;

std::mutex& RegistryMutex() {
    static std::mutex* mutex = new std::mutex;  // never destroyed, see above
    return *mutex;
}

Registry* RegistryLocked() {
    if (g_registry == nullptr) {
        g_registry = new (std::nothrow) Registry;
        if (g_registry != nullptr) hc::platform::RegisterUnloadHook(&ReleaseAllContexts);
    }
    return g_registry;
}

void DeleteKeyObject(CSecretKeyObj*& key) {
    delete key;  // each class wipes its own schedules in its destructor
    key = nullptr;
}

// Record destruction, in the documented order.
void DestroyContext(CContextObj* record) {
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
    ReleaseMechanism(&record->mechanism);
    record->pCurrentKey = nullptr;
    hc::SecureWipe(record, sizeof *record);
    delete record;
}

}  // namespace

CContextObj* CreateContext() {
    auto* record = new (std::nothrow) CContextObj;
    if (record == nullptr) return nullptr;
    std::memset(static_cast<void*>(record), 0, sizeof *record);
    try {
        std::lock_guard<std::mutex> hold(RegistryMutex());
        Registry* registry = RegistryLocked();
        if (registry == nullptr) {
            delete record;
            return nullptr;
        }
        auto it = registry->order.insert(registry->order.end(), record);
        try {
            registry->index.emplace(HandleOf(record), it);
        } catch (...) {
            registry->order.erase(it);
            throw;
        }
    } catch (...) {
        delete record;
        return nullptr;
    }
    return record;
}

CContextObj* FindContext(CSP_HANDLE handle) {
    if (handle == 0) return nullptr;
    std::lock_guard<std::mutex> hold(RegistryMutex());
    if (g_registry == nullptr) return nullptr;
    auto found = g_registry->index.find(handle);
    return found == g_registry->index.end() ? nullptr : *found->second;
}

bool RemoveContext(CSP_HANDLE handle) {
    CContextObj* record = nullptr;
    {
        std::lock_guard<std::mutex> hold(RegistryMutex());
        if (g_registry == nullptr) return true;
        auto found = g_registry->index.find(handle);
        if (found == g_registry->index.end()) return true;
        record = *found->second;
        g_registry->order.erase(found->second);
        g_registry->index.erase(found);
    }
    DestroyContext(record);
    return true;
}

void ReleaseAllContexts() {
    for (;;) {
        CContextObj* record = nullptr;
        {
            std::lock_guard<std::mutex> hold(RegistryMutex());
            if (g_registry == nullptr) return;
            if (g_registry->order.empty()) {
                delete g_registry;
                g_registry = nullptr;
                return;
            }
            record = g_registry->order.front();
            g_registry->order.pop_front();
            g_registry->index.erase(HandleOf(record));
        }
        DestroyContext(record);
    }
}

std::size_t LiveContextCount() {
    std::lock_guard<std::mutex> hold(RegistryMutex());
    return g_registry == nullptr ? 0 : g_registry->order.size();
}
