#include "util/openssl_context.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/provider.h>

#include <atomic>
#include <mutex>
#include <type_traits>

namespace hc {

namespace {

struct Made {
    OSSL_LIB_CTX* ctx;
    OSSL_PROVIDER* provider;
};

// Storage that C++ static destructors leave alone: the teardown runs from the
// unload hook, which may come after them at process exit.  The lock is static
// storage where a mutex has a trivial destructor (glibc), else made once and
// never destroyed (MinGW).
std::atomic<OSSL_LIB_CTX*> g_ctx{nullptr};
std::atomic<OSSL_PROVIDER*> g_provider{nullptr};
std::mutex& MakingLock() {
    if constexpr (std::is_trivially_destructible<std::mutex>::value) {
        static std::mutex lock;
        return lock;
    } else {
        static std::mutex* const lock = new std::mutex;
        return *lock;
    }
}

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
    std::lock_guard<std::mutex> hold(MakingLock());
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

void ReleaseOpenSslContext() {
    std::lock_guard<std::mutex> hold(MakingLock());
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
