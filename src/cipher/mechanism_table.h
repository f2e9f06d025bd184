// SPDX-License-Identifier: Apache-2.0
// The engine's mechanism table: one row per cipher mechanism, saying which key
// object of the record runs it, its padding, and the block transform with the
// parameter it reads.  The engine asks only the row; a new mechanism is a new
// row.  The unit is not a row field: it is the key object's own answer
// (CSecretKeyObj::GetLength), which the documented steps ask for.
#pragma once

#include <cstdint>

#include "core/key_operations.h"
#include "hostcrypt/types.h"

namespace hc {
namespace cipher {

// Which key object of the record runs the mechanism.
enum class KeySlot {
    kSecret,  // pSecretKey, through its block transform
    kRsa,     // pRsaPubKey to encrypt, pRsaPriKey to decrypt, in one piece
};

// PKCS#7 padding (the *_CBC_PAD mechanisms), none, or no padding
// classification at all (RSA, unknown numbers): CKR_MECHANISM_INVALID where
// the steps consult it.
enum class Padding { kPadded, kUnpadded, kInvalid };

struct MechanismRow {
    uint32_t mechanism;
    KeySlot key;
    Padding padding;
    bool transform;  // false: no block transform (the DES OFB/CFB numbers, vendor numbers, RSA)
    BlockFamily family;
    BlockMode mode;
    // The parameter bytes the transform reads (0: none), where the IV starts
    // in them, and the answer when the record's copy is shorter.
    uint32_t parameterLen;
    uint32_t ivOffset;
    CSP_RV shortParameter;
};

// The row of `mechanism`; for a number the table does not list, a row with the
// secret key, invalid padding and no transform.
const MechanismRow& RowOf(uint32_t mechanism);

}  // namespace cipher
}  // namespace hc
