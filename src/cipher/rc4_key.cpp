// SPDX-License-Identifier: Apache-2.0
// ARC4 on OpenSSL's RC4 (assembly on x86).  The low-level functions use no
// provider and no library context, so the host's OpenSSL configuration (a
// default context without the legacy provider, say) cannot reach them.
#include "cipher/rc4_key.h"

#include <openssl/rc4.h>

#include <cstring>
#include <new>

#include "util/wipe.h"

// The RC4 functions are deprecated in OpenSSL 3.0 but present; the warning is
// silenced in this file only.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {
// RC4_set_key takes an int length; RC4 a size_t.  Longer keys are cut to what
// the key schedule can use (it cycles through at most 256 key bytes).
constexpr uint32_t kUsableKeyBytes = 256;
}  // namespace

struct CRC4KeyObj::Backend {
    RC4_KEY stream;
    bool keyed = false;
    ~Backend() { hc::SecureWipe(&stream, sizeof stream); }
};

CRC4KeyObj::CRC4KeyObj()
    : SymmetricSlots<CSecretKeyObj>(L"RC4 Object"), backend_(new (std::nothrow) Backend) {}

CRC4KeyObj::~CRC4KeyObj() = default;

CSP_RV CRC4KeyObj::InitMechanism(const CSP_CK_MECHANISM* pMechanism, uint32_t ulKeyLen,
                                 const uint8_t* pKey) {
    if (pMechanism == nullptr) return CKR_ARGUMENTS_BAD;
    if (pMechanism->mechanism != CKM_RC4) return CKR_MECHANISM_INVALID;
    if (ulKeyLen == 0 || pKey == nullptr) return CKR_KEY_SIZE_RANGE;
    // A backend that could not be made with the object is made now.
    if (backend_ == nullptr) backend_.reset(new (std::nothrow) Backend);
    if (backend_ == nullptr) return CKR_HOST_MEMORY;
    RC4_set_key(&backend_->stream,
                static_cast<int>(ulKeyLen < kUsableKeyBytes ? ulKeyLen : kUsableKeyBytes), pKey);
    backend_->keyed = true;
    return CKR_OK;
}

CSP_RV CRC4KeyObj::GetLength(const CSP_CK_MECHANISM*, uint32_t* pulLength) {
    if (pulLength == nullptr) return CKR_ARGUMENTS_BAD;
    *pulLength = 1;
    return CKR_OK;
}

void CRC4KeyObj::Crypt(const uint8_t* in, uint8_t* out, uint32_t len) {
    if (backend_ == nullptr || !backend_->keyed) return;
    RC4(&backend_->stream, len, in, out);
}
