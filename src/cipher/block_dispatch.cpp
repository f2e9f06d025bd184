// SPDX-License-Identifier: Apache-2.0
#include "cipher/block_dispatch.h"

namespace hc {
namespace cipher {

// The key objects check their parameters at Init; the record's private copy
// keeps that length, so the length check only guards against a record that was
// started some other way.
CSP_RV CheckTransform(CSecretKeyObj* key, const MechanismRow& row,
                      const CSP_CK_MECHANISM* mechanism) {
    if (key == nullptr || mechanism == nullptr || !row.transform) return CKR_MECHANISM_INVALID;
    if (row.parameterLen != 0 &&
        (mechanism->pParameter == nullptr || mechanism->ulParameterLen < row.parameterLen))
        return row.shortParameter;
    const BlockTransform* blocks = key->AsBlockTransform();
    return blocks != nullptr && blocks->Family() == row.family ? CKR_OK : CKR_MECHANISM_INVALID;
}

CSP_RV RunTransform(CSecretKeyObj* key, const MechanismRow& row, CSP_CK_MECHANISM* mechanism,
                    CipherDirection direction, const uint8_t* in, uint8_t* out, uint32_t n) {
    const CSP_RV rv = CheckTransform(key, row, mechanism);
    if (rv != CKR_OK || n == 0) return rv;
    uint8_t* iv = row.parameterLen == 0
                      ? nullptr
                      : static_cast<uint8_t*>(mechanism->pParameter) + row.ivOffset;
    return key->AsBlockTransform()->Transform(row.mode, direction, in, out, n, iv)
               ? CKR_OK
               : CKR_GENERAL_ERROR;
}

}  // namespace cipher
}  // namespace hc
