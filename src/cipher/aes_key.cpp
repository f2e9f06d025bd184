// AES through OpenSSL's EVP interface: AES-NI with several blocks in flight
// where the processor has it, constant-time code paths elsewhere.  The
// ciphers are fetched once from hostcrypt's own library context; each key
// object keeps one keyed context per direction, padding off (the engine pads).
#include "cipher/aes_key.h"

#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "util/openssl_context.h"
#include "util/wipe.h"

namespace {

enum class AesMode { kEcb, kCbc };

// The fetched cipher for a key size and mode; null when hostcrypt's context
// cannot provide it.  Fetched once per process and kept.
const EVP_CIPHER* FetchedCipher(uint32_t keyLen, AesMode mode) {
    static const EVP_CIPHER* const kCiphers[2][3] = {
        {EVP_CIPHER_fetch(hc::OpenSslContext(), "AES-128-ECB", nullptr),
         EVP_CIPHER_fetch(hc::OpenSslContext(), "AES-192-ECB", nullptr),
         EVP_CIPHER_fetch(hc::OpenSslContext(), "AES-256-ECB", nullptr)},
        {EVP_CIPHER_fetch(hc::OpenSslContext(), "AES-128-CBC", nullptr),
         EVP_CIPHER_fetch(hc::OpenSslContext(), "AES-192-CBC", nullptr),
         EVP_CIPHER_fetch(hc::OpenSslContext(), "AES-256-CBC", nullptr)}};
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

}  // namespace

// The key value waits in the object until a direction is first used, so an
// operation start costs one key schedule (the direction it runs), not two.
struct CAESKeyObj::Backend {
    EVP_CIPHER_CTX* ctx[2] = {nullptr, nullptr};  // [0] decryption, [1] encryption
    bool scheduled[2] = {false, false};
    const EVP_CIPHER* cipher = nullptr;  // null while unkeyed
    AesMode mode = AesMode::kEcb;
    uint8_t key[32];
    uint32_t keyLen = 0;

    ~Backend() {
        EVP_CIPHER_CTX_free(ctx[0]);  // cleanses the schedules
        EVP_CIPHER_CTX_free(ctx[1]);
        hc::SecureWipe(key, sizeof key);
    }

    bool Key(AesMode newMode, uint32_t newKeyLen, const uint8_t* newKey) {
        cipher = FetchedCipher(newKeyLen, newMode);
        if (cipher == nullptr) return false;
        std::memcpy(key, newKey, newKeyLen);
        keyLen = newKeyLen;
        mode = newMode;
        scheduled[0] = scheduled[1] = false;
        return true;
    }

    // The keyed context of one direction for `wanted` mode, or null.  A context
    // that already runs the cipher is only keyed again: naming the cipher would
    // make OpenSSL free and rebuild its provider state.
    EVP_CIPHER_CTX* Context(int encrypt, AesMode wanted) {
        if (cipher == nullptr || mode != wanted) return nullptr;
        EVP_CIPHER_CTX*& c = ctx[encrypt];
        if (scheduled[encrypt]) return c;
        if (c == nullptr && (c = EVP_CIPHER_CTX_new()) == nullptr) return nullptr;
        const bool ok = EVP_CIPHER_CTX_get0_cipher(c) == cipher
                            ? EVP_CipherInit_ex2(c, nullptr, key, nullptr, encrypt, nullptr) == 1
                            : EVP_CipherInit_ex2(c, cipher, key, nullptr, encrypt, nullptr) == 1 &&
                                  EVP_CIPHER_CTX_set_padding(c, 0) == 1;
        scheduled[encrypt] = ok;
        return ok ? c : nullptr;
    }

    bool Ecb(int encrypt, const uint8_t* in, uint8_t* out, uint32_t len) {
        hc::OpenSslErrorMark mark;
        EVP_CIPHER_CTX* c = Context(encrypt, AesMode::kEcb);
        return c != nullptr && Run(c, in, out, len);
    }

    // Sets the IV only (the key schedule stays), runs, and leaves in `iv` the
    // last ciphertext block, which chains the next call.
    bool Cbc(int encrypt, const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[16]) {
        hc::OpenSslErrorMark mark;
        EVP_CIPHER_CTX* c = Context(encrypt, AesMode::kCbc);
        if (c == nullptr) return false;
        if (len == 0) return true;
        uint8_t next[16];
        if (!encrypt) std::memcpy(next, in + len - 16, 16);  // `out` may overwrite `in`
        if (EVP_CipherInit_ex2(c, nullptr, nullptr, iv, encrypt, nullptr) != 1 ||
            !Run(c, in, out, len))
            return false;
        std::memcpy(iv, encrypt ? out + len - 16 : next, 16);
        return true;
    }
};

CAESKeyObj::CAESKeyObj()
    : CSymmetricSlots<CSecretKeyObj>(L"AES Object"), m_backend(new (std::nothrow) Backend) {}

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
            if (!HasParameterOf(pMechanism, 16)) return CKR_MECHANISM_INVALID;
            mode = AesMode::kCbc;
            break;
        default:
            return CKR_MECHANISM_INVALID;
    }
    // Checked before keying, so that a refused start leaves the schedules alone.
    if ((ulKeyLen != 16 && ulKeyLen != 24 && ulKeyLen != 32) || pKey == nullptr)
        return CKR_KEY_SIZE_RANGE;
    if (m_backend == nullptr) return CKR_HOST_MEMORY;
    hc::OpenSslErrorMark mark;
    return m_backend->Key(mode, ulKeyLen, pKey) ? CKR_OK : CKR_GENERAL_ERROR;
}

CSP_RV CAESKeyObj::GetLength(const CSP_CK_MECHANISM*, uint32_t* pulLength) {
    if (pulLength == nullptr) return CKR_ARGUMENTS_BAD;
    *pulLength = 16;
    return CKR_OK;
}

bool CAESKeyObj::EncryptECB(const uint8_t* in, uint8_t* out, uint32_t len) {
    return m_backend != nullptr && m_backend->Ecb(1, in, out, len);
}

bool CAESKeyObj::DecryptECB(const uint8_t* in, uint8_t* out, uint32_t len) {
    return m_backend != nullptr && m_backend->Ecb(0, in, out, len);
}

bool CAESKeyObj::EncryptCBC(const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[16]) {
    return m_backend != nullptr && m_backend->Cbc(1, in, out, len, iv);
}

bool CAESKeyObj::DecryptCBC(const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[16]) {
    return m_backend != nullptr && m_backend->Cbc(0, in, out, len, iv);
}
