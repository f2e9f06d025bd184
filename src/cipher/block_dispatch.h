// SPDX-License-Identifier: Apache-2.0
// The block dispatch: runs the transform that a mechanism's row names (the
// mechanism table) over a whole number of units, on the key object's block
// transform.  The CBC transforms update the IV inside the parameter of the
// mechanism copy they are given; the caller decides whether that copy chains
// into the next call.
#pragma once

#include <cstdint>

#include "cipher/mechanism_table.h"
#include "core/key_operations.h"
#include "core/secret_key.h"

namespace hc {
namespace cipher {

// Checks that `key` can run the transform of `row` with `mechanism` (the
// record's copy, whose parameter holds the IV) without transforming anything:
// CKR_OK; CKR_MECHANISM_INVALID (no transform in the row, the DES OFB/CFB
// numbers included, or a key object of another family); the row's
// shortParameter answer when the parameter is missing or shorter than the
// transform reads (RC2 CBC: CKR_ARGUMENTS_BAD below 12 bytes; DES and triple
// DES CBC: CKR_MECHANISM_PARAM_INVALID below 8; AES CBC: CKR_MECHANISM_INVALID
// below 16, as each key class answers at Init).
CSP_RV CheckTransform(CSecretKeyObj* key, const MechanismRow& row,
                      const CSP_CK_MECHANISM* mechanism);

// Runs the transform over `n` bytes from `in` to `out` (equal or disjoint).
// Returns the CheckTransform result, or CKR_GENERAL_ERROR when the backend
// fails; nothing is transformed unless the check gives CKR_OK.
CSP_RV RunTransform(CSecretKeyObj* key, const MechanismRow& row, CSP_CK_MECHANISM* mechanism,
                    CipherDirection direction, const uint8_t* in, uint8_t* out, uint32_t n);

}  // namespace cipher
}  // namespace hc
