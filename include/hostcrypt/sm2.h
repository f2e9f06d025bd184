/* SPDX-License-Identifier: Apache-2.0 */
/**
 * @file
 * hostcrypt: SM2 signatures, encryption and key pairs (GM/T 0003-2012) on the
 * recommended 256-bit curve, and the SM2-prefixed SM3 digest start.
 *
 * Byte layouts, all numbers big-endian and right-aligned in their fields:
 *   private key   32 bytes d, in [1, n - 2]
 *   public key    64 bytes X || Y (no leading 0x04)
 *   signature     64 bytes r || s
 *   digest e, Z   32 bytes (SM3 output)
 *   ciphertext    C1 || C2 || C3: 0x04, x1 (32), y1 (32); C2 (as long as the
 *                 message); C3 (32): message length + 97 bytes
 * Message and ciphertext lengths are 16-bit.  The signature and digest
 * functions use the default identity "1234567812345678" (ENTL 0x0080).
 *
 * The SM2 functions answer 1 on success and 0 on failure (sm3DigestForSign and
 * sm2Check: a one-byte boolean).  A NULL pointer is refused, except a message
 * (or the plaintext output of a decryption) whose length is 0.  They keep no
 * state between calls and may be called from several threads at once.  The
 * ciphertext of sm2PubKeyEncrypt and the plaintext of the decryptions may be
 * written over their input, in place or overlapping; the other outputs must
 * not overlap the inputs.  The private key and the random values never decide
 * a branch or a memory index: all curve arithmetic is the library's own,
 * constant-time code.
 */
#ifndef HOSTCRYPT_SM2_H
#define HOSTCRYPT_SM2_H

#include "hostcrypt/sm3.h"
#include "hostcrypt/types.h"

HOSTCRYPT_BEGIN_DECLS

/** Bytes of an SM2 private key d. */
#define SM2_PRIVATE_KEY_LENGTH 32
/** Bytes of an SM2 public key X || Y. */
#define SM2_PUBLIC_KEY_LENGTH 64
/** Bytes of an SM2 signature r || s. */
#define SM2_SIGNATURE_LENGTH 64
/** Bytes a ciphertext adds to its message: C1 (65) and C3 (32). */
#define SM2_CIPHERTEXT_OVERHEAD 97
/** The longest message sm2PubKeyEncrypt takes (its ciphertext fills 16 bits). */
#define SM2_MAX_PLAINTEXT_LENGTH (65535 - SM2_CIPHERTEXT_OVERHEAD)

/**
 * Signs `message` (length bytes) with the 32-byte private key: e = SM3(Z || M)
 * with Z over the default identity and the key's own public point.  Writes the
 * 64-byte signature r || s and sets *signatureLength to 64.  0 when the key is
 * outside [1, n - 2] or the computation fails (nothing written then).
 */
HOSTCRYPT_API int32_t HOSTCRYPT_CALL sm2Sign(const uint8_t* message, uint16_t length,
                                             uint8_t* signature, uint16_t* signatureLength,
                                             const uint8_t* privateKey);

/**
 * Verifies the 64-byte signature r || s of `message` under the 64-byte public
 * key.  `signatureLength` is not read.  1 if valid; 0 if invalid, or if the
 * public key is not a point of the curve.
 */
HOSTCRYPT_API int32_t HOSTCRYPT_CALL sm2Verify(const uint8_t* signature, uint32_t signatureLength,
                                               const uint8_t* message, uint16_t length,
                                               const uint8_t* publicKey);

/** As sm2Sign, on a ready 32-byte digest e (no Z is computed). */
HOSTCRYPT_API int32_t HOSTCRYPT_CALL sm2SignHashV(const uint8_t* digest, uint8_t* signature,
                                                  uint16_t* signatureLength,
                                                  const uint8_t* privateKey);

/** As sm2Verify, on a ready 32-byte digest e.  `signatureLength` is not read. */
HOSTCRYPT_API int32_t HOSTCRYPT_CALL sm2VerifyHashV(const uint8_t* signature,
                                                    uint32_t signatureLength, const uint8_t* digest,
                                                    const uint8_t* publicKey);

/**
 * Writes e = SM3(Z || message) (32 bytes) for the 64-byte public key and the
 * default identity, ready for sm2SignHashV / sm2VerifyHashV.  The key is
 * hashed as given, not checked.  1, or 0 on a NULL pointer or a message longer
 * than SM3 takes (536,870,879 bytes).
 */
HOSTCRYPT_API unsigned char HOSTCRYPT_CALL sm3DigestForSign(const uint8_t* message, uint32_t length,
                                                            const uint8_t* publicKey,
                                                            uint8_t* digest);

/**
 * Starts `ctx` (all 104 bytes are overwritten) with Z = SM3(ENTL || id || a ||
 * b || xG || yG || X || Y) already absorbed; X and Y are hashed as given.  The
 * message follows with _sm3_digestupdate and ends with _sm3_digestfinal or
 * _sm3_digest.
 * CKR_OK; CKR_ARGUMENTS_BAD when ctx is NULL, a pointer with a non-zero
 * length is NULL, or the identity is longer than 8191 bytes (ENTL is 16 bits).
 */
HOSTCRYPT_API CSP_RV HOSTCRYPT_CALL _sm3_digestinit(const uint8_t* id, uint32_t idLength,
                                                    const uint8_t* x, uint32_t xLength,
                                                    const uint8_t* y, uint32_t yLength,
                                                    sm3_context* ctx);

/**
 * Encrypts `message` (at most SM2_MAX_PLAINTEXT_LENGTH bytes) to the 64-byte
 * public key: writes length + 97 bytes C1 || C2 || C3 to `ciphertext` and that
 * length to *ciphertextLength.  0 when the message is too long, the key is not
 * a point of the curve, or the computation fails.
 */
HOSTCRYPT_API int32_t HOSTCRYPT_CALL sm2PubKeyEncrypt(const uint8_t* message, uint16_t length,
                                                      uint8_t* ciphertext,
                                                      uint16_t* ciphertextLength,
                                                      const uint8_t* publicKey);

/**
 * Decrypts C1 || C2 || C3 with the 32-byte private key.  For a ciphertext of
 * at least 97 bytes, *plaintextLength is set to length - 97; the plaintext is
 * written only when the ciphertext checks out (result 1).  0 when the
 * ciphertext is shorter than 97 bytes, C1 is not a curve point, the check
 * value C3 does not match (as with a wrong key), or the key is outside
 * [1, n - 2].  The format byte of C1 is not examined.
 */
HOSTCRYPT_API int32_t HOSTCRYPT_CALL sm2PriKeyDecrypt(const uint8_t* ciphertext, uint16_t length,
                                                      uint8_t* plaintext, uint16_t* plaintextLength,
                                                      const uint8_t* privateKey);

/**
 * Runs the decryption with the private scalar zero: the shared point counts as
 * (0, 0), so the output is C2 XOR KDF(64 zero bytes), length - 97 bytes, and C3
 * is not compared.  It recovers no message encrypted to a real key.  1; 0 when
 * the ciphertext is shorter than 97 bytes or C1 is not a curve point.
 */
HOSTCRYPT_API int32_t HOSTCRYPT_CALL sm2PubKeyDecrypt(const uint8_t* ciphertext, uint16_t length,
                                                      uint8_t* plaintext,
                                                      uint16_t* plaintextLength);

/**
 * Makes a key pair: 32 random bytes with the first byte set to
 * (byte AND 0x0C) OR 0x13 and the last byte ORed with 0x13 (so the first byte is
 * 0x13, 0x17, 0x1B or 0x1F), and the public key d*G as X || Y.  0 when the
 * random generator or the computation fails.
 */
HOSTCRYPT_API int32_t HOSTCRYPT_CALL sm2GenerateKey(uint8_t* publicKey, uint8_t* privateKey);

/**
 * 1 if the 64-byte public key and the 32-byte private key form a pair (a probe
 * message encrypted to the one decrypts with the other), else 0.
 */
HOSTCRYPT_API unsigned char HOSTCRYPT_CALL sm2Check(const uint8_t* publicKey,
                                                    const uint8_t* privateKey);

/**
 * Self-test: key generation, a signature over a 1024-byte message and its
 * verification, and an encryption round trip.  1 if every step passes, else 0.
 */
HOSTCRYPT_API int32_t HOSTCRYPT_CALL test_sm2(void);

HOSTCRYPT_END_DECLS

#endif /* HOSTCRYPT_SM2_H */
