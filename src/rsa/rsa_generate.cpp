// SPDX-License-Identifier: Apache-2.0
// RSA key-pair generation on a record (CKM_RSA_PKCS_KEY_PAIR_GEN): 1024 or
// 2048 bits, e = 65537 (the generator itself is in rsa_generate_backend.h).
#include <memory>
#include <new>

#include "rsa/rsa_generate.h"
#include "rsa/rsa_generate_backend.h"
#include "rsa/rsa_keys.h"
#include "util/wipe.h"

CSP_RV hc::rsa::GenerateRsaKeyPairOnRecord(CContextObj* record, uint32_t ulModulusBits) {
    if (record == nullptr) return CKR_ARGUMENTS_BAD;
    std::unique_ptr<CRSAPubKey> pub(new (std::nothrow) CRSAPubKey);
    if (!pub) return CKR_HOST_MEMORY;
    std::unique_ptr<CRSAPriKey> pri(new (std::nothrow) CRSAPriKey);
    if (!pri) return CKR_HOST_MEMORY;
    if (ulModulusBits != 1024 && ulModulusBits != 2048) return CKR_GENERAL_ERROR;

    std::unique_ptr<CSP_RSA_KEY_PAIR> kp(new (std::nothrow) CSP_RSA_KEY_PAIR());
    if (!kp) return CKR_HOST_MEMORY;
    const bool ok = hc::rsa::GenerateKeyPairComponents(ulModulusBits, *kp);
    if (ok) {
        hc::SecureWipe(&record->keyPair, sizeof record->keyPair);
        record->keyPair = *kp;
        record->keyPair.bits = ulModulusBits;  // last: the pair is complete
        // Key objects the record already has are kept (a running operation may
        // borrow one); they load the new pair at the next operation start.
        if (record->pRsaPubKey == nullptr) record->pRsaPubKey = pub.release();
        if (record->pRsaPriKey == nullptr) record->pRsaPriKey = pri.release();
    }
    hc::SecureWipe(kp.get(), sizeof *kp);
    return ok ? CKR_OK : CKR_GENERAL_ERROR;
}
