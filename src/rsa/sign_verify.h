// SPDX-License-Identifier: Apache-2.0
// The work of the sign and verify entry points on a record that the caller
// has found in the registry (shared with the single-call RSA functions).
#pragma once

#include <cstdint>

#include "core/context.h"

namespace hc {
namespace rsa {

CSP_RV SignInit(CContextObj* record, const CSP_CK_MECHANISM* pMechanism);
CSP_RV Sign(CContextObj* record, const uint8_t* pData, uint32_t ulDataLen, uint8_t* pSignature,
            uint32_t* pulSignatureLen);
CSP_RV SignFinal(CContextObj* record, uint8_t* pSignature, uint32_t* pulSignatureLen);
CSP_RV VerifyInit(CContextObj* record, const CSP_CK_MECHANISM* pMechanism);
CSP_RV Verify(CContextObj* record, const uint8_t* pData, uint32_t ulDataLen,
              const uint8_t* pSignature, uint32_t ulSignatureLen);
CSP_RV VerifyFinal(CContextObj* record, const uint8_t* pSignature, uint32_t ulSignatureLen);

}  // namespace rsa
}  // namespace hc
