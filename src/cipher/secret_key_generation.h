// SPDX-License-Identifier: Apache-2.0
// Secret-key generation on a record (the secret-key half of key generation).
#pragma once

#include <cstdint>

#include "core/context.h"
#include "hostcrypt/types.h"

namespace hc {
namespace cipher {

// Gives `record` a new key object of the mechanism's class and a random value
// of its key type's length; a secret key the record had is replaced and an
// operation running on it ended.
//   CKR_OK; CKR_ARGUMENTS_BAD (null record); CKR_MECHANISM_INVALID (not a
//   secret-key generation mechanism); CKR_ATTRIBUTE_TYPE_INVALID
//   (CKM_DES2_KEY_GEN, the vendor mechanisms); CKR_HOST_MEMORY (key object or
//   value); CKR_GENERAL_ERROR (random bytes unavailable).
// On failure the record is as it was.
CSP_RV GenerateSecretKeyOnRecord(CContextObj* record, uint32_t mechanism);

}  // namespace cipher
}  // namespace hc
