#include "util/openssl_context.h"

#include <openssl/err.h>
#include <openssl/provider.h>

#include <atomic>
#include <mutex>

namespace hc {

namespace {

// Built without reading any configuration file: OSSL_LIB_CTX_new loads none,
// and the two providers are named explicitly.  Never freed: OpenSSL tears its
// providers down at exit on its own, and a context freed before a late caller
// would be worse than one kept.
OSSL_LIB_CTX* MakeContext() {
    OpenSslErrorMark mark;
    OSSL_LIB_CTX* ctx = OSSL_LIB_CTX_new();
    if (ctx == nullptr) return nullptr;
    if (OSSL_PROVIDER_load(ctx, "default") == nullptr ||
        OSSL_PROVIDER_load(ctx, "legacy") == nullptr) {
        OSSL_LIB_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

}  // namespace

ossl_lib_ctx_st* OpenSslContext() {
    // A context that could not be made (out of memory) is tried again at the
    // next call rather than kept as null for the rest of the process.
    static std::atomic<OSSL_LIB_CTX*> made{nullptr};
    static std::mutex making;
    OSSL_LIB_CTX* ctx = made.load(std::memory_order_acquire);
    if (ctx != nullptr) return ctx;
    std::lock_guard<std::mutex> hold(making);
    ctx = made.load(std::memory_order_relaxed);
    if (ctx == nullptr) {
        ctx = MakeContext();
        made.store(ctx, std::memory_order_release);
    }
    return ctx;
}

OpenSslErrorMark::OpenSslErrorMark() { ERR_set_mark(); }

OpenSslErrorMark::~OpenSslErrorMark() { ERR_pop_to_mark(); }

}  // namespace hc
