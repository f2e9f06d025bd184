// SPDX-License-Identifier: Apache-2.0
// The key work of Ex_GenKey and Ex_SetKey on a given record (the part after
// the record exists), shared with the triple-DES exports, which build a
// temporary record.
#pragma once

#include <cstdint>

#include "core/context.h"
#include "hostcrypt/types.h"

namespace hc {
namespace api {

// Gives `record` the key of `pMechanism`: for a secret-key mechanism its key
// object and a random value of the key type's length, for
// CKM_RSA_PKCS_KEY_PAIR_GEN a key pair of `ulModulusBits` (1024 or 2048; read
// only for RSA).  Meant for a fresh record; a secret key the record already
// had is replaced (and a running operation on it ended).
//   CKR_OK; CKR_ARGUMENTS_BAD (null record or mechanism);
//   CKR_MECHANISM_INVALID (not a key-generation mechanism);
//   CKR_ATTRIBUTE_TYPE_INVALID (CKM_DES2_KEY_GEN, the vendor mechanisms);
//   CKR_HOST_MEMORY (key object or value); CKR_GENERAL_ERROR (random bytes
//   unavailable, RSA size or generation failure).
// On failure the record is as it was.
CSP_RV GenerateKeyOnRecord(CContextObj* record, const CSP_CK_MECHANISM* pMechanism,
                           uint32_t ulModulusBits);

// Replaces the record's key value by a copy of the `ulValueLen` bytes at
// `pValue` (an empty value for 0); the old value is wiped.  CKR_OK;
// CKR_ARGUMENTS_BAD (null record, or null bytes with a nonzero length);
// CKR_HOST_MEMORY (the record keeps its old value).
CSP_RV SetKeyValueOnRecord(CContextObj* record, const CSP_KEY_VALUE& keyValue);

}  // namespace api
}  // namespace hc
