// AES through OpenSSL's EVP interface: AES-NI with several blocks in flight
// where the processor has it, constant-time code paths elsewhere.  The
// ciphers are fetched once from hostcrypt's own library context; each key
// object keeps one keyed context per direction, padding off (the engine pads).
#include "cipher/aes_key.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "util/declassify.h"
#include "util/openssl_context.h"
#include "util/wipe.h"

namespace {

enum class AesMode { kEcb, kCbc };

// The fetched cipher for a key size and mode; null when hostcrypt's context
// cannot provide it.  Fetched once per process and kept.
const EVP_CIPHER* const (&FetchAll())[2][3] {
    hc::OpenSslErrorMark mark;
    static const EVP_CIPHER* const kCiphers[2][3] = {
        {EVP_CIPHER_fetch(hc::OpenSslContext(), "AES-128-ECB", nullptr),
         EVP_CIPHER_fetch(hc::OpenSslContext(), "AES-192-ECB", nullptr),
         EVP_CIPHER_fetch(hc::OpenSslContext(), "AES-256-ECB", nullptr)},
        {EVP_CIPHER_fetch(hc::OpenSslContext(), "AES-128-CBC", nullptr),
         EVP_CIPHER_fetch(hc::OpenSslContext(), "AES-192-CBC", nullptr),
         EVP_CIPHER_fetch(hc::OpenSslContext(), "AES-256-CBC", nullptr)}};
    return kCiphers;
}

const EVP_CIPHER* FetchedCipher(uint32_t keyLen, AesMode mode) {
    static const EVP_CIPHER* const(&kCiphers)[2][3] = FetchAll();
    const int size = keyLen == 16 ? 0 : keyLen == 24 ? 1 : 2;
    return kCiphers[mode == AesMode::kCbc ? 1 : 0][size];
}

// EVP counts in int: longer runs go in pieces, each a whole number of blocks.
constexpr uint32_t kMaxPiece = 1u << 30;

bool RunPieces(EVP_CIPHER_CTX* ctx, const uint8_t* in, uint8_t* out, uint32_t len) {
    for (uint32_t done = 0; done < len;) {
        const uint32_t piece = len - done < kMaxPiece ? len - done : kMaxPiece;
        int written = 0;
        if (EVP_CipherUpdate(ctx, out + done, &written, in + done, static_cast<int>(piece)) != 1 ||
            static_cast<uint32_t>(written) != piece)
            return false;
        done += piece;
    }
    return true;
}

// EVP refuses input and output that overlap other than exactly; such a run
// goes through a copy of the input (wiped afterwards: it may be plaintext).
bool Run(EVP_CIPHER_CTX* ctx, const uint8_t* in, uint8_t* out, uint32_t len) {
    const auto a = reinterpret_cast<uintptr_t>(in);
    const auto b = reinterpret_cast<uintptr_t>(out);
    const bool partial = a != b && a < b + len && b < a + len;
    if (!partial) return RunPieces(ctx, in, out, len);
    auto* copy = new (std::nothrow) uint8_t[len];
    if (copy == nullptr) return false;
    std::memcpy(copy, in, len);
    const bool ok = RunPieces(ctx, copy, out, len);
    hc::WipeAndDeleteBytes(copy, len);
    return ok;
}

// Setting an IV through EVP_CipherInit_ex2 costs about as much as encrypting
// a dozen blocks.  OpenSSL 3.0 hands out the provider's live chaining value
// (the IV the next block starts from); when that pointer demonstrably holds
// the IV just set, later calls write their IV there directly.  Null, and the
// slow path, when it does not.
uint8_t* LiveIv(EVP_CIPHER_CTX* ctx, const uint8_t* iv) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    uint8_t* live = EVP_CIPHER_CTX_iv_noconst(ctx);
#pragma GCC diagnostic pop
    if (live == nullptr || EVP_CIPHER_CTX_get_iv_length(ctx) != 16) return nullptr;
    return std::memcmp(live, iv, 16) == 0 ? live : nullptr;
}

}  // namespace

// The key value waits in the object until a direction is first used, so an
// operation start costs one key schedule (the direction it runs), not two.
struct CAESKeyObj::Backend {
    EVP_CIPHER_CTX* ctx[2] = {nullptr, nullptr};  // [0] decryption, [1] encryption
    bool scheduled[2] = {false, false};
    uint8_t* ivSlot[2] = {nullptr, nullptr};  // see LiveIv
    const EVP_CIPHER* cipher = nullptr;       // null while unkeyed
    AesMode mode = AesMode::kEcb;
    uint8_t key[32];
    uint32_t keyLen = 0;

    ~Backend() {
        EVP_CIPHER_CTX_free(ctx[0]);  // cleanses the schedules
        EVP_CIPHER_CTX_free(ctx[1]);
        hc::SecureWipe(key, sizeof key);
    }

    // A start with the key and mode the schedules already hold keeps them
    // (the common case: one key, a start per message).  Whether the key
    // equals the previous one is compared in constant time; only that verdict
    // is public.
    bool Key(AesMode newMode, uint32_t newKeyLen, const uint8_t* newKey) {
        const EVP_CIPHER* newCipher = FetchedCipher(newKeyLen, newMode);
        if (newCipher == nullptr) return false;
        const bool same =
            newCipher == cipher && hc::DeclassifyValue(CRYPTO_memcmp(key, newKey, newKeyLen)) == 0;
        if (same) return true;
        cipher = newCipher;
        std::memcpy(key, newKey, newKeyLen);
        keyLen = newKeyLen;
        mode = newMode;
        scheduled[0] = scheduled[1] = false;
        return true;
    }

    // The context of one direction for `wanted` mode, keyed, with `iv` set
    // (null for ECB); null when the object was never keyed or OpenSSL fails.
    // A transform of the other mode than the last start named (a running
    // operation whose record saw a later start fail) uses the same key.  A
    // context that already runs the cipher is not given it again: naming the
    // cipher makes OpenSSL free and rebuild its provider state.  Once
    // scheduled, a call sets only the IV.
    EVP_CIPHER_CTX* Ready(int encrypt, AesMode wanted, const uint8_t* iv) {
        if (cipher == nullptr) return nullptr;
        if (mode != wanted) {
            const EVP_CIPHER* other = FetchedCipher(keyLen, wanted);
            if (other == nullptr) return nullptr;
            cipher = other;
            mode = wanted;
            scheduled[0] = scheduled[1] = false;
        }
        EVP_CIPHER_CTX*& c = ctx[encrypt];
        if (scheduled[encrypt]) {
            if (iv == nullptr) return c;
            if (ivSlot[encrypt] != nullptr) {
                std::memcpy(ivSlot[encrypt], iv, 16);
                return c;
            }
            return EVP_CipherInit_ex2(c, nullptr, nullptr, iv, encrypt, nullptr) == 1 ? c : nullptr;
        }
        if (c == nullptr && (c = EVP_CIPHER_CTX_new()) == nullptr) return nullptr;
        const bool ok = EVP_CIPHER_CTX_get0_cipher(c) == cipher
                            ? EVP_CipherInit_ex2(c, nullptr, key, iv, encrypt, nullptr) == 1
                            : EVP_CipherInit_ex2(c, cipher, key, iv, encrypt, nullptr) == 1 &&
                                  EVP_CIPHER_CTX_set_padding(c, 0) == 1;
        scheduled[encrypt] = ok;
        ivSlot[encrypt] = ok && iv != nullptr ? LiveIv(c, iv) : nullptr;
        return ok ? c : nullptr;
    }

    bool Ecb(int encrypt, const uint8_t* in, uint8_t* out, uint32_t len) {
        hc::OpenSslErrorMark mark;
        EVP_CIPHER_CTX* c = Ready(encrypt, AesMode::kEcb, nullptr);
        return c != nullptr && Run(c, in, out, len);
    }

    // Runs from `iv` and leaves in it the last ciphertext block, which chains
    // the next call.
    bool Cbc(int encrypt, const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[16]) {
        if (len == 0) return cipher != nullptr;
        hc::OpenSslErrorMark mark;
        EVP_CIPHER_CTX* c = Ready(encrypt, AesMode::kCbc, iv);
        if (c == nullptr) return false;
        uint8_t next[16];
        if (!encrypt) std::memcpy(next, in + len - 16, 16);  // `out` may overwrite `in`
        if (!Run(c, in, out, len)) return false;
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
    if (backend_ == nullptr) return CKR_HOST_MEMORY;
    return backend_->Key(mode, ulKeyLen, pKey) ? CKR_OK : CKR_GENERAL_ERROR;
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
