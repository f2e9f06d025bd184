// SPDX-License-Identifier: Apache-2.0
#include <new>

#include "digest/digest_classes.h"
#include "digest/digest_steps.h"

CDigestObj* hc::digest::CreateDigestObject(uint32_t mechanism, bool* pKnown) {
    *pKnown = true;
    switch (mechanism) {
        case CKM_MD2:
            return new (std::nothrow) CMD2Obj;
        case CKM_MD5:
            return new (std::nothrow) CMD5Obj;
        case CKM_SHA_1:
            return new (std::nothrow) CSHA1Obj;
        case CKM_SHA256:
            return new (std::nothrow) CSHA256Obj;
        case CKM_SHA384:
            return new (std::nothrow) CSHA384Obj;
        case CKM_SHA512:
            return new (std::nothrow) CSHA512Obj;
        default:
            *pKnown = false;
            return nullptr;
    }
}
