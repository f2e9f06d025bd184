/*
 * Routes a block of data to the cipher method that fits a mechanism, a key object and a direction.
 * Both entry points first reduce the mechanism to a transform; one only judges whether key and
 * parameter suit it, the other repeats that judgement and then runs the cipher. The chaining IV
 * lives in the mechanism's parameter bytes, which are passed on writable, so successive calls for
 * one message must use the same mechanism record. Padding is not handled here.
 */
#include "cipher/block_dispatch.h"

#include "cipher/key_classes.h"

namespace {

enum class Transform { kNone, kRc2Ecb, kRc2Cbc, kRc4, kDesEcb, kDesCbc, kAesEcb, kAesCbc };

// The _PAD variants map to the same transform as plain CBC, and DES shares its transforms with
// DES3, since the data runs through the same methods either way.
Transform TransformOf(uint32_t mechanism) {
    switch (mechanism) {
        case CKM_RC2_ECB:
            return Transform::kRc2Ecb;
        case CKM_RC2_CBC:
        case CKM_RC2_CBC_PAD:
            return Transform::kRc2Cbc;
        case CKM_RC4:
            return Transform::kRc4;
        case CKM_DES_ECB:
        case CKM_DES3_ECB:
            return Transform::kDesEcb;
        case CKM_DES_CBC:
        case CKM_DES_CBC_PAD:
        case CKM_DES3_CBC:
        case CKM_DES3_CBC_PAD:
            return Transform::kDesCbc;
        case CKM_AES_ECB:
            return Transform::kAesEcb;
        case CKM_AES_CBC:
        case CKM_AES_CBC_PAD:
            return Transform::kAesCbc;
        default:
            return Transform::kNone;
    }
}

// The key objects check their parameters at Init; the record's private copy
// keeps that length, so these checks only guard against a record that was
// started some other way.
bool HasIv(const CSP_CK_MECHANISM* m, uint32_t needed) {
    return m->pParameter != nullptr && m->ulParameterLen >= needed;
}

uint8_t* ParameterBytes(CSP_CK_MECHANISM* m) { return static_cast<uint8_t*>(m->pParameter); }

}  // namespace

CSP_RV CheckTransform(CSecretKeyObj* key, const CSP_CK_MECHANISM* m) {
    if (key == nullptr || m == nullptr) return CKR_MECHANISM_INVALID;
    switch (TransformOf(m->mechanism)) {
        case Transform::kRc2Ecb:
            return dynamic_cast<CRC2KeyObj*>(key) ? CKR_OK : CKR_MECHANISM_INVALID;
        case Transform::kRc2Cbc:
            // RC2 keeps a 4-byte word ahead of its 8-byte IV, hence 12. The length is tested
            // before the key's class, so a short parameter with a wrong key gives
            // CKR_ARGUMENTS_BAD, while DES and AES report the wrong key first.
            if (!HasIv(m, 12)) return CKR_ARGUMENTS_BAD;
            return dynamic_cast<CRC2KeyObj*>(key) ? CKR_OK : CKR_MECHANISM_INVALID;
        case Transform::kRc4:
            return dynamic_cast<CRC4KeyObj*>(key) ? CKR_OK : CKR_MECHANISM_INVALID;
        case Transform::kDesEcb:
            // The cast is to the shared interface, so single and triple DES keys are not told
            // apart here.
            return dynamic_cast<CDESKeyInterface*>(key) ? CKR_OK : CKR_MECHANISM_INVALID;
        case Transform::kDesCbc:
            if (dynamic_cast<CDESKeyInterface*>(key) == nullptr) return CKR_MECHANISM_INVALID;
            return HasIv(m, 8) ? CKR_OK : CKR_MECHANISM_PARAM_INVALID;
        case Transform::kAesEcb:
            return dynamic_cast<CAESKeyObj*>(key) ? CKR_OK : CKR_MECHANISM_INVALID;
        case Transform::kAesCbc:
            if (dynamic_cast<CAESKeyObj*>(key) == nullptr) return CKR_MECHANISM_INVALID;
            return HasIv(m, 16) ? CKR_OK : CKR_MECHANISM_INVALID;
        case Transform::kNone:
            break;
    }
    return CKR_MECHANISM_INVALID;
}

// The caller must pass whole blocks for the AES transforms, as n is not checked here: CBC takes
// the last 16 bytes of the run as the next IV.
CSP_RV RunTransform(CSecretKeyObj* key, CSP_CK_MECHANISM* m, CipherDirection direction,
                    const uint8_t* in, uint8_t* out, uint32_t n) {
    // This check is what makes the static_casts below valid. It also comes before the test for n
    // == 0, so an empty run still reports an unsuitable key or parameter.
    const CSP_RV rv = CheckTransform(key, m);
    if (rv != CKR_OK || n == 0) return rv;
    const bool enc = direction == CipherDirection::kEncrypt;
    switch (TransformOf(m->mechanism)) {
        case Transform::kRc2Ecb: {
            auto* k = static_cast<CRC2KeyObj*>(key);
            enc ? k->EncryptECB(in, out, n) : k->DecryptECB(in, out, n);
            break;
        }
        case Transform::kRc2Cbc: {
            auto* k = static_cast<CRC2KeyObj*>(key);
            // With the minimum 12-byte parameter, the word fills bytes 0 to 3 and the IV bytes 4
            // to 11.
            uint8_t* iv = ParameterBytes(m) + 4;  // after the effective-bits word
            enc ? k->EncryptCBC(in, out, n, iv) : k->DecryptCBC(in, out, n, iv);
            break;
        }
        case Transform::kRc4:
            static_cast<CRC4KeyObj*>(key)->Crypt(in, out, n);
            break;
        case Transform::kDesEcb: {
            auto* k = static_cast<CDESKeyInterface*>(key);
            enc ? k->EncryptECB(in, out, n) : k->DecryptECB(in, out, n);
            break;
        }
        case Transform::kDesCbc: {
            auto* k = static_cast<CDESKeyInterface*>(key);
            enc ? k->EncryptCBC(in, out, n, ParameterBytes(m))
                : k->DecryptCBC(in, out, n, ParameterBytes(m));
            break;
        }
        case Transform::kAesEcb: {
            auto* k = static_cast<CAESKeyObj*>(key);
            const bool ok = enc ? k->EncryptECB(in, out, n) : k->DecryptECB(in, out, n);
            return ok ? CKR_OK : CKR_GENERAL_ERROR;
        }
        case Transform::kAesCbc: {
            auto* k = static_cast<CAESKeyObj*>(key);
            // The key object overwrites these 16 bytes with the last ciphertext block. Running 32
            // bytes and then 16 therefore gives the same result as one run of 48.
            const bool ok = enc ? k->EncryptCBC(in, out, n, ParameterBytes(m))
                                : k->DecryptCBC(in, out, n, ParameterBytes(m));
            return ok ? CKR_OK : CKR_GENERAL_ERROR;
        }
        case Transform::kNone:
            return CKR_MECHANISM_INVALID;
    }
    return CKR_OK;
}
