// The block dispatch: runs the transform of a key object that a mechanism
// names over a whole number of units.  The CBC transforms update the IV inside
// the parameter of the mechanism copy they are given; the caller decides
// whether that copy chains into the next call.
#pragma once

#include <cstdint>

#include "cipher/cipher_direction.h"
#include "core/secret_key.h"

// Checks that `key` has a transform for `mechanism` (and the IV it needs)
// without transforming anything: CKR_OK, CKR_MECHANISM_INVALID (no such
// transform, the DES OFB/CFB numbers included; an AES CBC IV missing or
// shorter than 16 bytes), CKR_ARGUMENTS_BAD (RC2 CBC without its 12-byte
// parameter), CKR_MECHANISM_PARAM_INVALID (a DES or triple-DES CBC IV missing
// or shorter than 8 bytes).
// AES answering CKR_MECHANISM_INVALID where DES answers
// CKR_MECHANISM_PARAM_INVALID is intended: it matches what each key class
// answers at Init.
CSP_RV CheckTransform(CSecretKeyObj* key, const CSP_CK_MECHANISM* mechanism);

// Runs the transform over `n` bytes from `in` to `out` (equal or disjoint).
// Returns the CheckTransform result, or CKR_GENERAL_ERROR when the backend
// fails; nothing is transformed unless the check gives CKR_OK.
CSP_RV RunTransform(CSecretKeyObj* key, CSP_CK_MECHANISM* mechanism, CipherDirection direction,
                    const uint8_t* in, uint8_t* out, uint32_t n);
