// SPDX-License-Identifier: Apache-2.0
// The PKCS#11 output convention, shared by every call that writes output.
#pragma once

#include <cstdint>

#include "hostcrypt/types.h"

namespace hc {

// A null output pointer asks for the length (CKR_OK); a capacity at *pulLen
// below `needed` gets CKR_BUFFER_TOO_SMALL.  Both write `needed` to *pulLen and
// leave everything else alone.  Returns true, with *pRv set, when the call must
// return now; false when the output has room and the call goes on.
inline bool AnswerLength(const uint8_t* out, uint32_t* pulLen, uint32_t needed, CSP_RV* pRv) {
    if (out != nullptr && *pulLen >= needed) return false;
    *pRv = out == nullptr ? CSP_RV{CKR_OK} : CSP_RV{CKR_BUFFER_TOO_SMALL};
    *pulLen = needed;
    return true;
}

}  // namespace hc
