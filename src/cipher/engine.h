// SPDX-License-Identifier: Apache-2.0
// The encrypt/decrypt engine on a found record.  The exported Ex_Encrypt*
// and Ex_Decrypt* calls look their handle up and run these; the convenience
// exports run them on temporary records of their own.
//
// Every call with output follows the PKCS#11 output convention: a null output
// pointer asks for the length (CKR_OK, nothing consumed), a capacity below the
// need gives CKR_BUFFER_TOO_SMALL with the need written; neither changes the
// operation.  Null length pointers, and null input with a nonzero length, give
// CKR_ARGUMENTS_BAD and change nothing.
#pragma once

#include <cstdint>

#include "core/context.h"
#include "hostcrypt/types.h"

namespace hc {
namespace cipher {

// Starts (or restarts) an encryption / decryption: keys the record's key
// object from the record's current key value, copies the mechanism (with its
// IV) into the record, drops pending bytes, and ends whatever operation ran on
// the record's shared state (a signature or verification included).  The key
// object judges the mechanism before a parameter byte is read; a refusal
// leaves the record exactly as it was.  CKR_KEY_TYPE_INCONSISTENT when the
// record has no key object for the mechanism.  Encryption starts write their
// debug lines.
CSP_RV EncryptInitOnRecord(CContextObj* record, const CSP_CK_MECHANISM* pMechanism);
CSP_RV DecryptInitOnRecord(CContextObj* record, const CSP_CK_MECHANISM* pMechanism);

// Single-part calls: the whole input, padded as the mechanism says; success
// (with an output buffer) ends the operation.
CSP_RV EncryptOnRecord(CContextObj* record, const uint8_t* pData, uint32_t ulDataLen,
                       uint8_t* pEncryptedData, uint32_t* pulEncryptedDataLen);
CSP_RV DecryptOnRecord(CContextObj* record, const uint8_t* pEncryptedData,
                       uint32_t ulEncryptedDataLen, uint8_t* pData, uint32_t* pulDataLen);

// Update calls: every whole unit goes out (decryption with padding keeps the
// last whole unit back); the rest is held in the record; CBC IVs chain.
CSP_RV EncryptUpdateOnRecord(CContextObj* record, const uint8_t* pPart, uint32_t ulPartLen,
                             uint8_t* pEncryptedPart, uint32_t* pulEncryptedPartLen);
CSP_RV DecryptUpdateOnRecord(CContextObj* record, const uint8_t* pEncryptedPart,
                             uint32_t ulEncryptedPartLen, uint8_t* pPart, uint32_t* pulPartLen);

// Final calls: pad (encryption) or unpad (decryption) what is held back;
// success (with an output buffer) ends the operation.
CSP_RV EncryptFinalOnRecord(CContextObj* record, uint8_t* pLastEncryptedPart,
                            uint32_t* pulLastEncryptedPartLen);
CSP_RV DecryptFinalOnRecord(CContextObj* record, uint8_t* pLastPart, uint32_t* pulLastPartLen);

}  // namespace cipher
}  // namespace hc
