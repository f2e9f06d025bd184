// SPDX-License-Identifier: Apache-2.0
// RC2 on OpenSSL's low-level functions: they need no provider (EVP's RC2 sits
// in the legacy provider), so the host's OpenSSL configuration cannot reach
// them.
#include "cipher/rc2_key.h"

#include <openssl/rc2.h>

#include <cstring>
#include <new>

#include "util/wipe.h"

// The RC2 functions are deprecated in OpenSSL 3.0 but present; the warning is
// silenced only around their calls.  `call` is a statement: it takes no parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define HC_RC2_CALL(call)                                                         \
    do {                                                                          \
        _Pragma("GCC diagnostic push")                                            \
            _Pragma("GCC diagnostic ignored \"-Wdeprecated-declarations\"") call; \
        _Pragma("GCC diagnostic pop")                                             \
    } while (0)
// NOLINTEND(bugprone-macro-parentheses)

namespace {
constexpr uint32_t kMaxRc2KeyBytes = 128;
constexpr uint32_t kMaxEffectiveBits = 1024;
constexpr uint32_t kMaxCbcPiece = 1u << 30;  // a multiple of the block size
}  // namespace

// Both schedules are built from the same key and effective bits.
struct CRC2KeyObj::Backend {
    RC2_KEY enc, dec;
    Backend() {
        std::memset(&enc, 0, sizeof enc);
        std::memset(&dec, 0, sizeof dec);
    }
    ~Backend() {
        hc::SecureWipe(&enc, sizeof enc);
        hc::SecureWipe(&dec, sizeof dec);
    }
};

CRC2KeyObj::CRC2KeyObj()
    : SymmetricSlots<CSecretKeyObj>(L"RC2 Object"), backend_(new (std::nothrow) Backend) {}

CRC2KeyObj::~CRC2KeyObj() = default;

CSP_RV CRC2KeyObj::InitMechanism(const CSP_CK_MECHANISM* pMechanism, uint32_t ulKeyLen,
                                 const uint8_t* pKey) {
    if (pMechanism == nullptr) return CKR_ARGUMENTS_BAD;
    if (pMechanism->pParameter == nullptr) return CKR_MECHANISM_PARAM_INVALID;
    switch (pMechanism->mechanism) {
        case CKM_RC2_ECB:
            if (pMechanism->ulParameterLen < 4) return CKR_MECHANISM_PARAM_INVALID;
            break;
        case CKM_RC2_CBC:
        case CKM_RC2_CBC_PAD:
            if (pMechanism->ulParameterLen != 12) return CKR_MECHANISM_PARAM_INVALID;
            break;
        default:
            return CKR_MECHANISM_INVALID;
    }
    if (ulKeyLen == 0 || ulKeyLen > kMaxRc2KeyBytes || pKey == nullptr) return CKR_KEY_SIZE_RANGE;
    // A backend that could not be made with the object is made now.
    if (backend_ == nullptr) backend_.reset(new (std::nothrow) Backend);
    if (backend_ == nullptr) return CKR_HOST_MEMORY;
    uint32_t effectiveBits;
    std::memcpy(&effectiveBits, pMechanism->pParameter, sizeof effectiveBits);
    // RC2_set_key takes an int and reads 0 and anything above 1024 as 1024;
    // clamping here keeps huge values from turning negative on the way.
    if (effectiveBits > kMaxEffectiveBits) effectiveBits = kMaxEffectiveBits;
    const int bits = static_cast<int>(effectiveBits);
    const int len = static_cast<int>(ulKeyLen);
    HC_RC2_CALL(RC2_set_key(&backend_->enc, len, pKey, bits));
    HC_RC2_CALL(RC2_set_key(&backend_->dec, len, pKey, bits));
    return CKR_OK;
}

CSP_RV CRC2KeyObj::GetLength(const CSP_CK_MECHANISM*, uint32_t* pulLength) {
    if (pulLength == nullptr) return CKR_ARGUMENTS_BAD;
    *pulLength = 8;
    return CKR_OK;
}

void CRC2KeyObj::EncryptECB(const uint8_t* in, uint8_t* out, uint32_t len) {
    if (backend_ == nullptr) return;
    for (uint32_t i = 0; i + 8 <= len; i += 8)
        HC_RC2_CALL(RC2_ecb_encrypt(in + i, out + i, &backend_->enc, RC2_ENCRYPT));
}

void CRC2KeyObj::DecryptECB(const uint8_t* in, uint8_t* out, uint32_t len) {
    if (backend_ == nullptr) return;
    for (uint32_t i = 0; i + 8 <= len; i += 8)
        HC_RC2_CALL(RC2_ecb_encrypt(in + i, out + i, &backend_->dec, RC2_DECRYPT));
}

// RC2_cbc_encrypt takes a signed long, 32 bits in the i386 build: feed it
// pieces that always fit.  The IV chains across the pieces.
void CRC2KeyObj::EncryptCBC(const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[8]) {
    if (backend_ == nullptr) return;
    for (uint32_t done = 0; done < len;) {
        const uint32_t piece = len - done < kMaxCbcPiece ? len - done : kMaxCbcPiece;
        HC_RC2_CALL(RC2_cbc_encrypt(in + done, out + done, static_cast<long>(piece), &backend_->enc,
                                    iv, RC2_ENCRYPT));
        done += piece;
    }
}

void CRC2KeyObj::DecryptCBC(const uint8_t* in, uint8_t* out, uint32_t len, uint8_t iv[8]) {
    if (backend_ == nullptr) return;
    for (uint32_t done = 0; done < len;) {
        const uint32_t piece = len - done < kMaxCbcPiece ? len - done : kMaxCbcPiece;
        HC_RC2_CALL(RC2_cbc_encrypt(in + done, out + done, static_cast<long>(piece), &backend_->dec,
                                    iv, RC2_DECRYPT));
        done += piece;
    }
}
