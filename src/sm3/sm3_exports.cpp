// SPDX-License-Identifier: Apache-2.0
// The SM3 streaming exports: update, final and update-with-final.
#include "hostcrypt/sm3.h"
#include "sm3/sm3.h"

extern "C" HOSTCRYPT_API CSP_RV _sm3_digestupdate(sm3_context* ctx, const uint8_t* data,
                                                  uint32_t length) {
    if (ctx == nullptr || data == nullptr) return CKR_GENERAL_ERROR;
    return hc::sm3_absorb(ctx, data, length) ? CKR_OK : CKR_GENERAL_ERROR;
}

extern "C" HOSTCRYPT_API CSP_RV _sm3_digestfinal(sm3_context* ctx, uint8_t* out, int32_t* outLen) {
    if (ctx == nullptr || outLen == nullptr || !hc::sm3::Usable(ctx)) return CKR_GENERAL_ERROR;
    *outLen = SM3_DIGEST_LENGTH;
    if (out != nullptr) hc::sm3_finish(ctx, out);
    return CKR_OK;
}

extern "C" HOSTCRYPT_API CSP_RV _sm3_digest(sm3_context* ctx, const uint8_t* data, uint32_t length,
                                            uint8_t* out, int32_t* outLen) {
    if (ctx == nullptr || data == nullptr) return CKR_GENERAL_ERROR;
    if (outLen == nullptr) return CKR_ARGUMENTS_BAD;
    if (!hc::sm3::Usable(ctx)) return CKR_GENERAL_ERROR;
    if (out != nullptr) {
        // Refuse before reporting anything, so that a refused call changes nothing.
        if (!hc::sm3_absorb(ctx, data, length)) return CKR_GENERAL_ERROR;
        hc::sm3_finish(ctx, out);
    }
    *outLen = SM3_DIGEST_LENGTH;
    return CKR_OK;
}
