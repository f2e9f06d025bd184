// SPDX-License-Identifier: Apache-2.0
// AES through the ciphers of OpenSSL's default provider, called through the
// provider's own dispatch table: AES-NI with several blocks in flight where
// the processor has it, constant-time code paths elsewhere.  The EVP layer is
// not used because EVP_CipherInit_ex2 asks the process-wide ENGINE table for
// an implementation of the cipher's NID before it uses a fetched cipher: a
// host that registers an engine for AES would see our keys and decide our
// results.  The provider comes from hostcrypt's own library context.  Each key
// object keeps one provider context per direction, padding off (the engine
// pads).
#include "cipher/aes_key.h"

#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>
#include <openssl/provider.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "util/declassify.h"
#include "util/openssl_context.h"
#include "util/wipe.h"

namespace {

enum class AesMode { kEcb, kCbc };

// The provider functions of one cipher.  They are code of libcrypto (the
// default provider is built in), so they stay valid for as long as the
// library runs, whichever context they were looked up through.
struct AesFunctions {
    OSSL_FUNC_cipher_newctx_fn* newCtx = nullptr;
    OSSL_FUNC_cipher_freectx_fn* freeCtx = nullptr;
    OSSL_FUNC_cipher_encrypt_init_fn* encryptInit = nullptr;
    OSSL_FUNC_cipher_decrypt_init_fn* decryptInit = nullptr;
    OSSL_FUNC_cipher_update_fn* update = nullptr;

    bool Complete() const {
        return newCtx != nullptr && freeCtx != nullptr && encryptInit != nullptr &&
               decryptInit != nullptr && update != nullptr;
    }
};

constexpr const char* kNames[2][3] = {{"AES-128-ECB", "AES-192-ECB", "AES-256-ECB"},
                                      {"AES-128-CBC", "AES-192-CBC", "AES-256-CBC"}};

// True when `name` is the first of the provider's names for an algorithm
// ("AES-128-CBC:AES128:2.16.840.1.101.3.4.1.2").
bool FirstNameIs(const char* names, const char* name) {
    const std::size_t len = std::strlen(name);
    return OPENSSL_strncasecmp(names, name, len) == 0 && (names[len] == ':' || names[len] == '\0');
}

AesFunctions FunctionsOf(const OSSL_DISPATCH* dispatch) {
    AesFunctions f;
    for (; dispatch->function_id != 0; ++dispatch) {
        switch (dispatch->function_id) {
            case OSSL_FUNC_CIPHER_NEWCTX:
                f.newCtx = OSSL_FUNC_cipher_newctx(dispatch);
                break;
            case OSSL_FUNC_CIPHER_FREECTX:
                f.freeCtx = OSSL_FUNC_cipher_freectx(dispatch);
                break;
            case OSSL_FUNC_CIPHER_ENCRYPT_INIT:
                f.encryptInit = OSSL_FUNC_cipher_encrypt_init(dispatch);
                break;
            case OSSL_FUNC_CIPHER_DECRYPT_INIT:
                f.decryptInit = OSSL_FUNC_cipher_decrypt_init(dispatch);
                break;
            case OSSL_FUNC_CIPHER_UPDATE:
                f.update = OSSL_FUNC_cipher_update(dispatch);
                break;
            default:
                break;
        }
    }
    return f;
}

struct AesTable {
    AesFunctions functions[2][3];
    bool found[2][3] = {};
};

std::atomic<bool> g_looked{false};
std::mutex g_looking;
AesTable g_table;

// Looks the six ciphers up in the provider once per load of the library; a
// lookup that finds no provider (no context) is tried again by the next call.
bool LookUp() {
    if (g_looked.load(std::memory_order_acquire)) return true;
    std::lock_guard<std::mutex> hold(g_looking);
    if (g_looked.load(std::memory_order_relaxed)) return true;
    hc::OpenSslErrorMark mark;
    const OSSL_PROVIDER* provider = hc::OpenSslDefaultProvider();
    if (provider == nullptr) return false;
    int noCache = 0;
    const OSSL_ALGORITHM* algorithms =
        OSSL_PROVIDER_query_operation(provider, OSSL_OP_CIPHER, &noCache);
    for (const OSSL_ALGORITHM* a = algorithms; a != nullptr && a->algorithm_names != nullptr; ++a)
        for (int mode = 0; mode < 2; ++mode)
            for (int size = 0; size < 3; ++size)
                if (!g_table.found[mode][size] &&
                    FirstNameIs(a->algorithm_names, kNames[mode][size])) {
                    g_table.functions[mode][size] = FunctionsOf(a->implementation);
                    g_table.found[mode][size] = g_table.functions[mode][size].Complete();
                }
    if (algorithms != nullptr)
        OSSL_PROVIDER_unquery_operation(provider, OSSL_OP_CIPHER, algorithms);
    g_looked.store(true, std::memory_order_release);
    return true;
}

// The cipher for a key size and mode; null when hostcrypt's context cannot
// provide it.
const AesFunctions* CipherOf(uint32_t keyLen, AesMode mode) {
    if (!LookUp()) return nullptr;
    const int size = keyLen == 16 ? 0 : keyLen == 24 ? 1 : 2;
    const int m = mode == AesMode::kCbc ? 1 : 0;
    return g_table.found[m][size] ? &g_table.functions[m][size] : nullptr;
}

// The provider context that new cipher contexts belong to; null without one.
void* ProviderContext() {
    const OSSL_PROVIDER* provider = hc::OpenSslDefaultProvider();
    return provider == nullptr ? nullptr : OSSL_PROVIDER_get0_provider_ctx(provider);
}

// One direction's provider context and the cipher it belongs to.
struct Direction {
    const AesFunctions* cipher = nullptr;
    void* ctx = nullptr;
    bool scheduled = false;

    void Free() {
        if (ctx != nullptr) cipher->freeCtx(ctx);  // cleanses the schedule
        ctx = nullptr;
        cipher = nullptr;
        scheduled = false;
    }
};

// Runs whole blocks.  The provider's code handles input and output at the
// same address, not partly overlapping ones: such a run goes through a copy
// of the input (wiped afterwards: it may be plaintext).
bool Run(const Direction& d, const uint8_t* in, uint8_t* out, uint32_t len) {
    const auto a = reinterpret_cast<uintptr_t>(in);
    const auto b = reinterpret_cast<uintptr_t>(out);
    const bool partial = a != b && a < b + len && b < a + len;
    size_t written = 0;
    if (!partial)
        return d.cipher->update(d.ctx, out, &written, len, in, len) == 1 && written == len;
    auto* copy = new (std::nothrow) uint8_t[len];
    if (copy == nullptr) return false;
    std::memcpy(copy, in, len);
    const bool ok = d.cipher->update(d.ctx, out, &written, len, copy, len) == 1 && written == len;
    hc::WipeAndDeleteBytes(copy, len);
    return ok;
}

}  // namespace

// The key value waits in the object until a direction is first used, so an
// operation start costs one key schedule (the direction it runs), not two.
// The contexts themselves are made at the start, so that a transform never
// allocates.
struct CAESKeyObj::Backend {
    Direction dir[2];                      // [0] decryption, [1] encryption
    const AesFunctions* cipher = nullptr;  // null while unkeyed
    AesMode mode = AesMode::kEcb;
    uint8_t key[32];
    uint32_t keyLen = 0;

    ~Backend() {
        dir[0].Free();
        dir[1].Free();
        hc::SecureWipe(key, sizeof key);
    }

    // A start with the key and mode the schedules already hold keeps them
    // (the common case: one key, a start per message).  Whether the key
    // equals the previous one is compared in constant time; only that verdict
    // is public.  A start that fails changes nothing.
    CSP_RV Key(AesMode newMode, uint32_t newKeyLen, const uint8_t* newKey) {
        const AesFunctions* newCipher = CipherOf(newKeyLen, newMode);
        if (newCipher == nullptr) return CKR_GENERAL_ERROR;
        if (dir[0].cipher != newCipher || dir[1].cipher != newCipher) {
            const CSP_RV rv = MakeContexts(newCipher);
            if (rv != CKR_OK) return rv;
        }
        const bool same =
            newCipher == cipher && hc::DeclassifyValue(CRYPTO_memcmp(key, newKey, newKeyLen)) == 0;
        if (same) return CKR_OK;
        cipher = newCipher;
        std::memcpy(key, newKey, newKeyLen);
        keyLen = newKeyLen;
        mode = newMode;
        dir[0].scheduled = dir[1].scheduled = false;
        return CKR_OK;
    }

    // Gives both directions a context of `cipher` (those that have one keep
    // it), or changes nothing.
    CSP_RV MakeContexts(const AesFunctions* newCipher) {
        hc::OpenSslErrorMark mark;
        void* provider = ProviderContext();
        if (provider == nullptr) return CKR_GENERAL_ERROR;
        void* fresh[2] = {nullptr, nullptr};
        for (int d = 0; d < 2; ++d) {
            if (dir[d].cipher == newCipher) continue;
            // Out of memory is the only way the provider's AES contexts fail to be made.
            fresh[d] = newCipher->newCtx(provider);
            if (fresh[d] == nullptr) {
                if (d == 1 && fresh[0] != nullptr) newCipher->freeCtx(fresh[0]);
                return CKR_HOST_MEMORY;
            }
        }
        for (int d = 0; d < 2; ++d) {
            if (fresh[d] == nullptr) continue;
            dir[d].Free();
            dir[d].cipher = newCipher;
            dir[d].ctx = fresh[d];
        }
        return CKR_OK;
    }

    // The context of one direction for `wanted` mode, keyed, with `iv` set
    // (null for ECB); null when the object was never keyed or the provider
    // fails.  A transform of the other mode than the last start named (a
    // running operation whose record saw a later start fail) uses the same
    // key, in a context made here.  Once scheduled, a call sets only the IV,
    // through the provider's documented initialisation with no key.
    Direction* Ready(int encrypt, AesMode wanted, const uint8_t* iv) {
        if (cipher == nullptr) return nullptr;
        if (mode != wanted) {
            const AesFunctions* other = CipherOf(keyLen, wanted);
            if (other == nullptr) return nullptr;
            cipher = other;
            mode = wanted;
        }
        Direction& d = dir[encrypt];
        if (d.cipher != cipher) {
            void* provider = ProviderContext();
            void* fresh = provider == nullptr ? nullptr : cipher->newCtx(provider);
            if (fresh == nullptr) return nullptr;
            d.Free();
            d.cipher = cipher;
            d.ctx = fresh;
        }
        auto* init = encrypt ? d.cipher->encryptInit : d.cipher->decryptInit;
        const size_t ivLen = iv == nullptr ? 0 : 16;
        if (d.scheduled) {
            if (iv == nullptr) return &d;
            return init(d.ctx, nullptr, 0, iv, ivLen, nullptr) == 1 ? &d : nullptr;
        }
        unsigned int padding = 0;
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_uint(OSSL_CIPHER_PARAM_PADDING, &padding),
                                     OSSL_PARAM_END};
        d.scheduled = init(d.ctx, key, keyLen, iv, ivLen, params) == 1;
        return d.scheduled ? &d : nullptr;
    }

    // A failed run leaves the context in a state nobody vouches for: the next
    // call keys it again.
    bool Transform(Direction& d, const uint8_t* in, uint8_t* out, uint32_t len) {
        if (Run(d, in, out, len)) return true;
        d.scheduled = false;
        return false;
    }

    bool Ecb(int encrypt, const uint8_t* in, uint8_t* out, uint32_t len) {
        hc::OpenSslErrorMark mark;
        Direction* d = Ready(encrypt, AesMode::kEcb, nullptr);
        return d != nullptr && (len == 0 || Transform(*d, in, out, len));
    }

    // Runs from `iv` and leaves in it the last ciphertext block, which chains
    // the next call.
    bool Cbc(int encrypt, const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[16]) {
        if (len == 0) return cipher != nullptr;
        hc::OpenSslErrorMark mark;
        Direction* d = Ready(encrypt, AesMode::kCbc, iv);
        if (d == nullptr) return false;
        uint8_t next[16];
        if (!encrypt) std::memcpy(next, in + len - 16, 16);  // `out` may overwrite `in`
        if (!Transform(*d, in, out, len)) return false;
        std::memcpy(iv, encrypt ? out + len - 16 : next, 16);
        return true;
    }
};

CAESKeyObj::CAESKeyObj()
    : SymmetricSlots<CSecretKeyObj>(L"AES Object"), backend_(new (std::nothrow) Backend) {}

CAESKeyObj::~CAESKeyObj() = default;

CSP_RV CAESKeyObj::InitMechanism(const CSP_CK_MECHANISM* pMechanism, uint32_t ulKeyLen,
                                 const uint8_t* pKey) {
    if (pMechanism == nullptr) return CKR_ARGUMENTS_BAD;
    AesMode mode = AesMode::kEcb;
    switch (pMechanism->mechanism) {
        case CKM_AES_ECB:
            break;
        case CKM_AES_CBC:
        case CKM_AES_CBC_PAD:
            // Intended: AES answers CKR_MECHANISM_INVALID for a bad IV where DES answers
            // CKR_MECHANISM_PARAM_INVALID; callers depend on the documented codes.
            if (!HasParameterOf(pMechanism, 16)) return CKR_MECHANISM_INVALID;
            mode = AesMode::kCbc;
            break;
        default:
            return CKR_MECHANISM_INVALID;
    }
    // Checked before keying, so that a refused start leaves the schedules alone.
    if ((ulKeyLen != 16 && ulKeyLen != 24 && ulKeyLen != 32) || pKey == nullptr)
        return CKR_KEY_SIZE_RANGE;
    // A backend that could not be made with the object is made now.
    if (backend_ == nullptr) backend_.reset(new (std::nothrow) Backend);
    if (backend_ == nullptr) return CKR_HOST_MEMORY;
    return backend_->Key(mode, ulKeyLen, pKey);
}

CSP_RV CAESKeyObj::GetLength(const CSP_CK_MECHANISM*, uint32_t* pulLength) {
    if (pulLength == nullptr) return CKR_ARGUMENTS_BAD;
    *pulLength = 16;
    return CKR_OK;
}

bool CAESKeyObj::EncryptECB(const uint8_t* in, uint8_t* out, uint32_t len) {
    return backend_ != nullptr && backend_->Ecb(1, in, out, len);
}

bool CAESKeyObj::DecryptECB(const uint8_t* in, uint8_t* out, uint32_t len) {
    return backend_ != nullptr && backend_->Ecb(0, in, out, len);
}

bool CAESKeyObj::EncryptCBC(const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[16]) {
    return backend_ != nullptr && backend_->Cbc(1, in, out, len, iv);
}

bool CAESKeyObj::DecryptCBC(const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[16]) {
    return backend_ != nullptr && backend_->Cbc(0, in, out, len, iv);
}
