// SPDX-License-Identifier: Apache-2.0
// The PKCS#1 v1.5 block layouts that this system builds and reads itself:
// block type 1 (signatures), block type 2 (encryption) and the unpadding of
// decrypted blocks.
#pragma once

#include <cstdint>

namespace hc {
namespace rsa {

// Writes the k-byte block 00 01, k - dataLen - 3 bytes FF, 00, data.
// Requires dataLen + 3 <= k.
void BuildType1Block(const uint8_t* data, uint32_t dataLen, uint8_t* block, uint32_t k);

// Writes the k-byte block 00 02, k - dataLen - 3 nonzero random bytes, 00,
// data.  Requires dataLen + 11 <= k.  The padding comes from one draw of
// SecretRandomBytes (a second only in the rare case that the first held too many
// zero bytes); false when the generator fails.
bool BuildType2Block(const uint8_t* data, uint32_t dataLen, uint8_t* block, uint32_t k);

// Unpads one decrypted k-byte block m (RFC 8017, 7.2.2): m[0] = 00, m[1] = 02,
// at least eight nonzero padding bytes, then the 00 separator and the message.
// False when the layout does not hold or the message is longer than
// `capacity`; otherwise the message is copied to out and its length written.
// Constant time: no branch and no memory index depends on the block's bytes;
// only the verdict and, on success, the message length become public
// (hc::Declassify).  Requires k >= 11.
bool UnpadDecryptedBlock(const uint8_t* m, uint32_t k, uint8_t* out, uint32_t capacity,
                         uint32_t* pulMessageLen);

// Reads a type-1 block m of k bytes: 00 01, FF bytes, 00, message.  Returns
// the index of the first message byte, or 0 when the layout does not hold.
// The caller demands at least 8 FF bytes (index 11 or more).
uint32_t FindType1Message(const uint8_t* m, uint32_t k);

// True when the n bytes at a and b are equal; the time does not depend on
// where they differ.
bool EqualBytes(const uint8_t* a, const uint8_t* b, uint32_t n);

}  // namespace rsa
}  // namespace hc
