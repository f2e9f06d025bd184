// SPDX-License-Identifier: Apache-2.0
// Ex_DelKey, also exported as Ex_DestroyDigest: deletes any record.
#include "core/context.h"
#include "hostcrypt/context.h"

extern "C" HOSTCRYPT_API CSP_RV Ex_DelKey(CSP_HANDLE hKey) {
    if (FindContext(hKey) == nullptr) return CKR_ARGUMENTS_BAD;
    RemoveContext(hKey);
    return CKR_OK;
}

// One function under two export names.
extern "C" HOSTCRYPT_API CSP_RV Ex_DestroyDigest(CSP_HANDLE hDigest)
    __attribute__((alias("Ex_DelKey")));
