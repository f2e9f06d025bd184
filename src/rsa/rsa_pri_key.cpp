// SPDX-License-Identifier: Apache-2.0
// The private-key object: loading, PKCS#1 v1.5 and raw decryption, signing.
// Every exponentiation is blinded (RsaKeyContext::Private).
#include <cstring>

#include "core/output_convention.h"
#include "rsa/pkcs1_blocks.h"
#include "rsa/rsa_keys.h"
#include "rsa/rsa_lengths.h"
#include "util/wipe.h"

using hc::rsa::kMaxComponentLen;

CRSAPriKey::CRSAPriKey() : RsaKeyObject(L"RSA Private Key Object") {}

CSP_RV CRSAPriKey::SetPrivateKey(const CSP_CK_MECHANISM* pMechanism, uint32_t ulDLen,
                                 const uint8_t* pD, uint32_t ulPLen, const uint8_t* pP,
                                 uint32_t ulQLen, const uint8_t* pQ, uint32_t ulDpLen,
                                 const uint8_t* pDp, uint32_t ulDqLen, const uint8_t* pDq,
                                 uint32_t ulQInvLen, const uint8_t* pQInv) {
    if (pMechanism == nullptr) return CKR_ARGUMENTS_BAD;
    return key_.LoadPrivate(pD, ulDLen, pP, ulPLen, pQ, ulQLen, pDp, ulDpLen, pDq, ulDqLen, pQInv,
                            ulQInvLen);
}

CSP_RV CRSAPriKey::Decrypt(const uint8_t* pData, uint32_t ulDataLen, uint8_t* pOut,
                           uint32_t* pulOutLen, uint32_t mechanism) {
    if (pData == nullptr || ulDataLen == 0 || pulOutLen == nullptr) return CKR_ARGUMENTS_BAD;
    const uint32_t k = key_.UsableLength();
    if (k == 0 || !key_.PrivateLoaded()) return CKR_KEY_SIZE_RANGE;

    uint32_t needed = k;
    if (mechanism == CKM_RSA_PKCS) needed = ulDataLen < k ? k - 3 : ulDataLen / k * k;
    CSP_RV answered;
    if (hc::AnswerLength(pOut, pulOutLen, needed, &answered)) return answered;

    uint8_t m[kMaxComponentLen];
    CSP_RV rv = CKR_OK;
    if (mechanism != CKM_RSA_PKCS) {
        if (ulDataLen != k || !key_.Private(pData, pOut)) return CKR_ENCRYPTED_DATA_INVALID;
        *pulOutLen = k;
    } else if (ulDataLen == k) {
        uint32_t len = 0;
        if (!key_.Private(pData, m) || !hc::rsa::UnpadDecryptedBlock(m, k, pOut, *pulOutLen, &len))
            rv = CKR_GENERAL_ERROR;
        else
            *pulOutLen = len;
    } else if (ulDataLen % k != 0) {
        rv = CKR_GENERAL_ERROR;
    } else {
        // Each block unpads into a work block first; the output holds at
        // least k bytes per block, so every message fits behind the last.
        uint8_t message[kMaxComponentLen];
        *pulOutLen = 0;
        for (uint32_t offset = 0; offset < ulDataLen; offset += k) {
            uint32_t len = 0;
            if (!key_.Private(pData + offset, m) ||
                !hc::rsa::UnpadDecryptedBlock(m, k, message, k, &len)) {
                rv = CKR_GENERAL_ERROR;
                break;
            }
            std::memcpy(pOut + *pulOutLen, message, len);
            *pulOutLen += len;
        }
        hc::SecureWipe(message, sizeof message);
    }
    hc::SecureWipe(m, sizeof m);
    return rv;
}

CSP_RV CRSAPriKey::Sign(const uint8_t* pData, uint32_t ulDataLen, uint8_t* pOut,
                        uint32_t* pulOutLen, uint32_t mechanism) {
    if (pData == nullptr || ulDataLen == 0 || pulOutLen == nullptr) return CKR_ARGUMENTS_BAD;
    const uint32_t k = key_.UsableLength();
    if (k == 0 || !key_.PrivateLoaded()) return CKR_KEY_SIZE_RANGE;

    const bool split = mechanism != CKM_RSA_X_509 && ulDataLen > k - 11 && ulDataLen != k;
    const uint64_t needed = split ? hc::rsa::PiecewiseLength(ulDataLen, k) : uint64_t{k};
    if (!hc::rsa::FitsLength(needed)) return CKR_DATA_LEN_RANGE;
    CSP_RV answered;
    if (hc::AnswerLength(pOut, pulOutLen, static_cast<uint32_t>(needed), &answered))
        return answered;

    if (mechanism == CKM_RSA_X_509 || ulDataLen == k) {
        // Raw, or a block the caller has padded itself.
        if (ulDataLen != k || !key_.Private(pData, pOut)) return CKR_GENERAL_ERROR;
        *pulOutLen = k;
        return CKR_OK;
    }
    uint8_t block[kMaxComponentLen];
    CSP_RV rv = CKR_OK;
    const uint32_t piece = k - 11;
    *pulOutLen = 0;
    for (uint32_t offset = 0; offset < ulDataLen; offset += piece) {
        const uint32_t len = ulDataLen - offset < piece ? ulDataLen - offset : piece;
        hc::rsa::BuildType1Block(pData + offset, len, block, k);
        if (!key_.Private(block, pOut + *pulOutLen)) {
            rv = CKR_GENERAL_ERROR;
            break;
        }
        *pulOutLen += k;
        if (ulDataLen - offset <= piece) break;
    }
    hc::SecureWipe(block, sizeof block);
    return rv;
}
