// The RSA mechanisms inside the generic key-generation and encrypt/decrypt
// entry points.  The engine and Ex_GenKey call only these; the RSA subsystem
// implements them.
#pragma once

#include <cstdint>

#include "core/context.h"
#include "core/secret_key.h"

// CKM_RSA_PKCS or CKM_RSA_X_509.
bool IsRsaCipherMechanism(uint32_t mechanism);

// Init step for an RSA encryption: loads the record's public-key object from
// keyPair and returns it in *ppKey.  The result is that of the loading slot;
// a record without RSA key objects is refused and nothing changes.
CSP_RV RsaLoadForEncrypt(CContextObj* record, const CSP_CK_MECHANISM* pMechanism,
                         CSecretKeyObj** ppKey);
// Init step for an RSA decryption: loads the private-key object.
CSP_RV RsaLoadForDecrypt(CContextObj* record, const CSP_CK_MECHANISM* pMechanism,
                         CSecretKeyObj** ppKey);

// Single-part RSA encryption / decryption with the key object that Init chose,
// under the output convention of the cipher calls.
CSP_RV RsaEncrypt(CSecretKeyObj* key, const uint8_t* pData, uint32_t ulDataLen, uint8_t* pOut,
                  uint32_t* pulOutLen, uint32_t mechanism);
CSP_RV RsaDecrypt(CSecretKeyObj* key, const uint8_t* pData, uint32_t ulDataLen, uint8_t* pOut,
                  uint32_t* pulOutLen, uint32_t mechanism);

// Key generation on a record for CKM_RSA_PKCS_KEY_PAIR_GEN: creates both key
// objects, generates the pair into keyPair and sets bits last.
CSP_RV GenerateRsaKeyPairOnRecord(CContextObj* record, uint32_t ulModulusBits);
