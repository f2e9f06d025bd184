// SPDX-License-Identifier: Apache-2.0
// The public-key object: loading, PKCS#1 v1.5 and raw encryption,
// verification and type-1 recovery.
#include <cstring>

#include "core/output_convention.h"
#include "rsa/pkcs1_blocks.h"
#include "rsa/rsa_keys.h"
#include "rsa/rsa_lengths.h"
#include "util/wipe.h"

using hc::rsa::kMaxComponentLen;

CRSAPubKey::CRSAPubKey() : RsaKeyObject(L"RSA Public Key Object") {}

CSP_RV CRSAPubKey::SetPrivateKey(const CSP_CK_MECHANISM*, uint32_t, const uint8_t*, uint32_t,
                                 const uint8_t*, uint32_t, const uint8_t*, uint32_t, const uint8_t*,
                                 uint32_t, const uint8_t*, uint32_t, const uint8_t*) {
    return CKR_OK;
}

CSP_RV CRSAPubKey::Encrypt(const uint8_t* pData, uint32_t ulDataLen, uint8_t* pOut,
                           uint32_t* pulOutLen, uint32_t mechanism) {
    if (pData == nullptr || ulDataLen == 0 || pulOutLen == nullptr) return CKR_ARGUMENTS_BAD;
    const uint32_t k = key_.UsableLength();
    if (k == 0) return CKR_KEY_SIZE_RANGE;

    const uint64_t needed =
        mechanism == CKM_RSA_PKCS ? hc::rsa::PiecewiseLength(ulDataLen, k) : uint64_t{k};
    if (!hc::rsa::FitsLength(needed)) return CKR_DATA_LEN_RANGE;
    CSP_RV answered;
    if (hc::AnswerLength(pOut, pulOutLen, static_cast<uint32_t>(needed), &answered))
        return answered;

    if (mechanism != CKM_RSA_PKCS) {
        if (ulDataLen != k || !key_.Public(pData, pOut)) return CKR_GENERAL_ERROR;
        *pulOutLen = k;
        return CKR_OK;
    }
    // One block, or consecutive (k - 11)-byte pieces with a fresh padding each.
    const uint32_t piece = k - 11;
    uint8_t block[kMaxComponentLen];
    CSP_RV rv = CKR_OK;
    *pulOutLen = 0;
    for (uint32_t offset = 0; offset < ulDataLen; offset += piece) {
        const uint32_t len = ulDataLen - offset < piece ? ulDataLen - offset : piece;
        if (!hc::rsa::BuildType2Block(pData + offset, len, block, k) ||
            !key_.Public(block, pOut + *pulOutLen)) {
            rv = CKR_GENERAL_ERROR;
            break;
        }
        *pulOutLen += k;
        if (ulDataLen - offset <= piece) break;
    }
    hc::SecureWipe(block, sizeof block);
    return rv;
}

namespace {

// CKM_RSA_X_509: the k-byte result m against the data, the leading zero bytes
// of both skipped (a scan never passes the end of its buffer).
CSP_RV CompareRaw(const uint8_t* m, uint32_t k, const uint8_t* pData, uint32_t ulDataLen) {
    uint32_t mi = 0, di = 0;
    while (mi < k && m[mi] == 0) ++mi;
    while (di < ulDataLen && pData[di] == 0) ++di;
    if (k - mi != ulDataLen - di) return CKR_DATA_LEN_RANGE;
    return hc::rsa::EqualBytes(m + mi, pData + di, k - mi) ? CKR_OK : CKR_SIGNATURE_INVALID;
}

// The other mechanisms: m must equal the type-1 block of the data (which fits).
CSP_RV ComparePadded(const uint8_t* m, uint32_t k, const uint8_t* pData, uint32_t ulDataLen) {
    uint8_t expected[kMaxComponentLen];
    hc::rsa::BuildType1Block(pData, ulDataLen, expected, k);
    const CSP_RV rv = hc::rsa::EqualBytes(m, expected, k) ? CKR_OK : CKR_SIGNATURE_INVALID;
    hc::SecureWipe(expected, sizeof expected);
    return rv;
}

}  // namespace

CSP_RV CRSAPubKey::Verify(const uint8_t* pSignature, uint32_t ulSignatureLen, const uint8_t* pData,
                          uint32_t ulDataLen, uint32_t mechanism) {
    if (pSignature == nullptr || ulSignatureLen == 0 || pData == nullptr || ulDataLen == 0)
        return CKR_ARGUMENTS_BAD;
    const uint32_t k = key_.UsableLength();
    if (k == 0) return CKR_KEY_SIZE_RANGE;
    // The signature is read as k bytes; a shorter one cannot be a signature.
    if (ulSignatureLen < k) return CKR_SIGNATURE_INVALID;
    const bool raw = mechanism == CKM_RSA_X_509;
    if (!raw && ulDataLen > k - 3) return CKR_GENERAL_ERROR;

    uint8_t m[kMaxComponentLen];
    CSP_RV rv;
    if (!key_.Public(pSignature, m))
        rv = raw ? CKR_SIGNATURE_INVALID : CKR_GENERAL_ERROR;
    else
        rv = raw ? CompareRaw(m, k, pData, ulDataLen) : ComparePadded(m, k, pData, ulDataLen);
    hc::SecureWipe(m, sizeof m);
    return rv;
}

CSP_RV CRSAPubKey::Recover(const uint8_t* pSignature, uint8_t* pOut, uint32_t* pulOutLen) {
    if (pSignature == nullptr || pOut == nullptr || pulOutLen == nullptr) return CKR_ARGUMENTS_BAD;
    const uint32_t k = key_.UsableLength();
    if (k == 0) return CKR_KEY_SIZE_RANGE;

    uint8_t m[kMaxComponentLen];
    CSP_RV rv = CKR_SIGNATURE_INVALID;
    if (key_.Public(pSignature, m)) {
        const uint32_t i = hc::rsa::FindType1Message(m, k);
        if (i != 0) {
            *pulOutLen = k - i;
            if (i >= 11) {  // at least 8 FF bytes
                std::memcpy(pOut, m + i, k - i);
                rv = CKR_OK;
            }
        }
    }
    hc::SecureWipe(m, sizeof m);
    return rv;
}
