// SPDX-License-Identifier: Apache-2.0
#include "util/openssl_context.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/provider.h>

#include <atomic>
#include <thread>

namespace hc {

namespace {

struct Made {
    OSSL_LIB_CTX* ctx;
    OSSL_PROVIDER* provider;
};

// Storage that C++ static destructors leave alone, all of it trivially
// destructible: the teardown runs from the unload hook, which may come after
// them at process exit, and nothing may stay behind once the library is
// unloaded.
std::atomic<OSSL_LIB_CTX*> g_ctx{nullptr};
std::atomic<OSSL_PROVIDER*> g_provider{nullptr};

// Held while the context is made or freed, which happens about once per load:
// a flag that a second thread meeting it yields on.  (This folder has no
// mutex that needs no destruction; std::mutex has a destructor on MinGW.)
std::atomic<bool> g_making{false};
class MakingLock {
  public:
    MakingLock() {
        while (g_making.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
    }
    ~MakingLock() { g_making.store(false, std::memory_order_release); }
    MakingLock(const MakingLock&) = delete;
    MakingLock& operator=(const MakingLock&) = delete;
};

// Set at process exit on Windows (see LeaveOpenSslContextToTheProcess).
std::atomic<bool> g_leftToTheProcess{false};

// False once the host (or OpenSSL's exit handler) has called
// OPENSSL_cleanup(): OpenSSL then refuses any further use, and a new context
// would crash inside it.  Cheap when OpenSSL is initialised.
bool OpenSslUsable() { return OPENSSL_init_crypto(0, nullptr) == 1; }

// Built without reading any configuration file: OSSL_LIB_CTX_new loads none,
// and the one provider is named explicitly.  The legacy provider is not
// loaded: DES runs on mbed TLS and RC2, RC4 and the digests on OpenSSL's
// low-level calls, none of which take a context.
Made MakeContext() {
    OpenSslErrorMark mark;
    OSSL_LIB_CTX* ctx = OSSL_LIB_CTX_new();
    if (ctx == nullptr) return {nullptr, nullptr};
    OSSL_PROVIDER* provider = OSSL_PROVIDER_load(ctx, "default");
    if (provider == nullptr) {
        OSSL_LIB_CTX_free(ctx);
        return {nullptr, nullptr};
    }
    return {ctx, provider};
}

// Makes the context if it is not there yet; the made (or null) context.
OSSL_LIB_CTX* EnsureContext() {
    OSSL_LIB_CTX* ctx = g_ctx.load(std::memory_order_acquire);
    if (ctx != nullptr) return ctx;
    MakingLock hold;
    ctx = g_ctx.load(std::memory_order_relaxed);
    if (ctx == nullptr) {
        const Made made = MakeContext();
        g_provider.store(made.provider, std::memory_order_relaxed);
        g_ctx.store(made.ctx, std::memory_order_release);
        ctx = made.ctx;
    }
    return ctx;
}

}  // namespace

// Every use checks that OpenSSL still runs: after the host's OPENSSL_cleanup()
// even a context made before would lead OpenSSL into state it has freed.
ossl_lib_ctx_st* OpenSslContext() { return OpenSslUsable() ? EnsureContext() : nullptr; }

ossl_provider_st* OpenSslDefaultProvider() {
    return OpenSslContext() != nullptr ? g_provider.load(std::memory_order_relaxed) : nullptr;
}

void LeaveOpenSslContextToTheProcess() {
    g_leftToTheProcess.store(true, std::memory_order_relaxed);
}

void ReleaseOpenSslContext() {
    // Checked before the lock: a thread that the system ended while it made
    // the context may hold it.
    if (g_leftToTheProcess.load(std::memory_order_relaxed)) return;
    MakingLock hold;
    OSSL_LIB_CTX* ctx = g_ctx.load(std::memory_order_relaxed);
    if (ctx == nullptr || !OpenSslUsable()) return;
    OpenSslErrorMark mark;
    g_ctx.store(nullptr, std::memory_order_release);
    OSSL_PROVIDER_unload(g_provider.exchange(nullptr, std::memory_order_relaxed));
    OSSL_LIB_CTX_free(ctx);
}

OpenSslErrorMark::OpenSslErrorMark() { ERR_set_mark(); }

OpenSslErrorMark::~OpenSslErrorMark() { ERR_pop_to_mark(); }

}  // namespace hc
