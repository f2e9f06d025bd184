// SPDX-License-Identifier: Apache-2.0
// RSA key-pair generation on a record, the CKM_RSA_PKCS_KEY_PAIR_GEN branch of
// key generation (src/api).
#pragma once

#include <cstdint>

#include "core/context.h"
#include "hostcrypt/types.h"

// Creates both key objects (existing ones are kept), generates a pair of
// `ulModulusBits` (1024 or 2048, e = 65537) into keyPair and sets bits last.
// CKR_OK; CKR_ARGUMENTS_BAD (null record); CKR_HOST_MEMORY; CKR_GENERAL_ERROR
// (another size, or the generator failed).  On failure the record is as it was.
namespace hc {
namespace rsa {
CSP_RV GenerateRsaKeyPairOnRecord(CContextObj* record, uint32_t ulModulusBits);
}  // namespace rsa
}  // namespace hc
