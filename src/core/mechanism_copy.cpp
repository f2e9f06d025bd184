// SPDX-License-Identifier: Apache-2.0
#include "core/mechanism_copy.h"

#include <cstring>
#include <new>
#include <utility>

#include "util/wipe.h"

namespace hc {

bool ParameterMissing(const CSP_CK_MECHANISM* mechanism) {
    return mechanism != nullptr && mechanism->ulParameterLen != 0 &&
           mechanism->pParameter == nullptr;
}

void ReleaseMechanism(CSP_CK_MECHANISM* pCopy) {
    // The parameter holds IVs that chain ciphertext: wipe it like other state.
    WipeAndDeleteBytes(static_cast<uint8_t*>(pCopy->pParameter), pCopy->ulParameterLen);
    *pCopy = CSP_CK_MECHANISM{0, nullptr, 0};
}

}  // namespace hc

CSP_RV CopyMechanism(const CSP_CK_MECHANISM* source, CSP_CK_MECHANISM* pCopy) {
    *pCopy = CSP_CK_MECHANISM{0, nullptr, 0};
    if (source == nullptr) return CKR_OK;
    CSP_CK_MECHANISM copy{source->mechanism, nullptr, source->ulParameterLen};
    if (source->ulParameterLen != 0) {
        if (hc::ParameterMissing(source)) return CKR_ARGUMENTS_BAD;
        auto* bytes = new (std::nothrow) uint8_t[source->ulParameterLen];
        if (bytes == nullptr) return CKR_HOST_MEMORY;
        std::memcpy(bytes, source->pParameter, source->ulParameterLen);
        copy.pParameter = bytes;
    }
    *pCopy = copy;
    return CKR_OK;
}

CSP_RV AssignMechanism(CSP_CK_MECHANISM* pTarget, const CSP_CK_MECHANISM* source) {
    CSP_CK_MECHANISM fresh;
    const CSP_RV rv = CopyMechanism(source, &fresh);
    if (rv != CKR_OK) return rv;
    std::swap(*pTarget, fresh);
    hc::ReleaseMechanism(&fresh);
    return CKR_OK;
}
