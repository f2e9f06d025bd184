// SPDX-License-Identifier: Apache-2.0
// CRSAPubKey and CRSAPriKey: the RSA key objects of a record.  Both hold one
// RSA key context (rsa_key_context.h) in their shared base; the engine and the
// sign/verify code load them from the record's key pair at every operation
// start and then call the operations below (the public ones on CRSAPubKey,
// the private ones on CRSAPriKey).
//
// k is the byte length of the loaded modulus.  Every operation refuses an
// object without a usable key (nothing loaded, or a record that did not fit)
// with CKR_KEY_SIZE_RANGE.
#pragma once

#include <cstdint>

#include "core/key_operations.h"
#include "core/secret_key.h"
#include "rsa/rsa_key_context.h"

namespace hc {
namespace rsa {

// What both RSA key objects share: slots 0 to 2, the key context, and the
// engine's whole-message interface (the public key encrypts, the private key
// decrypts).
class RsaKeyObject : public CSecretKeyObj, public MessageCipher {
  public:
    // Slot 0: nothing to prepare.
    CSP_RV InitMechanism(const CSP_CK_MECHANISM* pMechanism, uint32_t ulKeyLen,
                         const uint8_t* pKey) override;
    // Slot 1: writes k (CKR_ARGUMENTS_BAD for a null pulLength).
    CSP_RV GetLength(const CSP_CK_MECHANISM* pMechanism, uint32_t* pulLength) override;
    // Slot 2: loads n and e; CKR_ARGUMENTS_BAD for a null mechanism, else the
    // codes of RsaKeyContext::LoadPublic.
    CSP_RV SetPublicKey(const CSP_CK_MECHANISM* pMechanism, uint32_t ulModulusLen,
                        const uint8_t* pModulus, uint32_t ulExponentLen,
                        const uint8_t* pExponent) override;

    MessageCipher* AsMessageCipher() override { return this; }

  protected:
    explicit RsaKeyObject(const wchar_t* name) : CSecretKeyObj(name) {}

    RsaKeyContext key_;
};

}  // namespace rsa
}  // namespace hc

// The two key classes keep their documented names at global scope.
class CRSAPubKey : public hc::rsa::RsaKeyObject {
  public:
    CRSAPubKey();

    // Slot 3: nothing to load for the public half.
    CSP_RV SetPrivateKey(const CSP_CK_MECHANISM* pMechanism, uint32_t ulDLen, const uint8_t* pD,
                         uint32_t ulPLen, const uint8_t* pP, uint32_t ulQLen, const uint8_t* pQ,
                         uint32_t ulDpLen, const uint8_t* pDp, uint32_t ulDqLen, const uint8_t* pDq,
                         uint32_t ulQInvLen, const uint8_t* pQInv) override;

    // The engine's encryption: loads n and e of the record's key pair; runs
    // Encrypt.
    CSP_RV LoadFromRecord(CContextObj* record, const CSP_CK_MECHANISM* pMechanism) override;
    CSP_RV CryptMessage(const uint8_t* pIn, uint32_t ulInLen, uint8_t* pOut, uint32_t* pulOutLen,
                        uint32_t mechanism) override;

    // CKM_RSA_PKCS: PKCS#1 v1.5 encryption in (k - 11)-byte pieces, k bytes of
    // output per piece; any other mechanism: raw RSA of exactly k bytes.
    // Null out asks for the length; a short *pulOutLen gives CKR_BUFFER_TOO_SMALL.
    CSP_RV Encrypt(const uint8_t* pData, uint32_t ulDataLen, uint8_t* pOut, uint32_t* pulOutLen,
                   uint32_t mechanism);
    // CKM_RSA_X_509: compares sig^e mod n with the data, leading zero bytes of
    // both ignored.  Other mechanisms: sig^e mod n must equal the type-1 block
    // of the data.  The signature is read as k bytes.
    CSP_RV Verify(const uint8_t* pSignature, uint32_t ulSignatureLen, const uint8_t* pData,
                  uint32_t ulDataLen, uint32_t mechanism);
    // Reverses type-1 padding: writes the message after at least 8 FF bytes
    // to pOut (which must hold k - 11 bytes) and its length to *pulOutLen.
    CSP_RV Recover(const uint8_t* pSignature, uint8_t* pOut, uint32_t* pulOutLen);
};

class CRSAPriKey : public hc::rsa::RsaKeyObject {
  public:
    CRSAPriKey();

    // Slot 3: loads d, p, q, d mod (p-1), d mod (q-1), q^-1 mod p.
    // CKR_KEY_SIZE_RANGE also when the public half did not load.
    CSP_RV SetPrivateKey(const CSP_CK_MECHANISM* pMechanism, uint32_t ulDLen, const uint8_t* pD,
                         uint32_t ulPLen, const uint8_t* pP, uint32_t ulQLen, const uint8_t* pQ,
                         uint32_t ulDpLen, const uint8_t* pDp, uint32_t ulDqLen, const uint8_t* pDq,
                         uint32_t ulQInvLen, const uint8_t* pQInv) override;

    // The engine's decryption: loads both halves of the record's key pair;
    // runs Decrypt.
    CSP_RV LoadFromRecord(CContextObj* record, const CSP_CK_MECHANISM* pMechanism) override;
    CSP_RV CryptMessage(const uint8_t* pIn, uint32_t ulInLen, uint8_t* pOut, uint32_t* pulOutLen,
                        uint32_t mechanism) override;

    // CKM_RSA_PKCS: one or more k-byte blocks, each unpadded in constant time
    // (block type 2 with at least eight padding bytes, pkcs1_blocks.h); any
    // other mechanism: raw RSA of exactly k bytes.
    CSP_RV Decrypt(const uint8_t* pData, uint32_t ulDataLen, uint8_t* pOut, uint32_t* pulOutLen,
                   uint32_t mechanism);
    // CKM_RSA_X_509: raw RSA of exactly k bytes.  Other mechanisms: type-1
    // padding for up to k - 11 bytes, a ready block for exactly k bytes, and
    // (k - 11)-byte pieces otherwise.
    CSP_RV Sign(const uint8_t* pData, uint32_t ulDataLen, uint8_t* pOut, uint32_t* pulOutLen,
                uint32_t mechanism);
};
