// RSA key-pair generation on a record (CKM_RSA_PKCS_KEY_PAIR_GEN): 1024 or
// 2048 bits, e = 65537, a generator started for this key alone.
#include <mbedtls/rsa.h>

#include <memory>
#include <new>

#include "cipher/rsa_route.h"
#include "random/random.h"
#include "rsa/rsa_keys.h"
#include "util/wipe.h"

namespace {

constexpr int kPublicExponent = 65537;

// Writes `value` at its minimal length to the start of `field`.
bool WriteComponent(const mbedtls_mpi& value, uint8_t* field, std::size_t fieldSize,
                    uint32_t* pLen) {
    const std::size_t len = mbedtls_mpi_size(&value);
    if (len > fieldSize) return false;
    if (mbedtls_mpi_write_binary(&value, field, len) != 0) return false;
    *pLen = static_cast<uint32_t>(len);
    return true;
}

// The eight components in field order; false if one does not fit.
bool WriteKeyPair(const mbedtls_rsa_context& ctx, CSP_RSA_KEY_PAIR& kp) {
    return WriteComponent(ctx.N, kp.modulus, sizeof kp.modulus, &kp.modulusLen) &&
           WriteComponent(ctx.E, kp.publicExponent, sizeof kp.publicExponent,
                          &kp.publicExponentLen) &&
           WriteComponent(ctx.D, kp.privateExponent, sizeof kp.privateExponent,
                          &kp.privateExponentLen) &&
           WriteComponent(ctx.P, kp.prime1, sizeof kp.prime1, &kp.prime1Len) &&
           WriteComponent(ctx.Q, kp.prime2, sizeof kp.prime2, &kp.prime2Len) &&
           WriteComponent(ctx.DP, kp.exponent1, sizeof kp.exponent1, &kp.exponent1Len) &&
           WriteComponent(ctx.DQ, kp.exponent2, sizeof kp.exponent2, &kp.exponent2Len) &&
           WriteComponent(ctx.QP, kp.coefficient, sizeof kp.coefficient, &kp.coefficientLen);
}

// Generates into `kp` (all zero on entry); false on any failure.
bool GenerateInto(uint32_t bits, CSP_RSA_KEY_PAIR& kp) {
    hc::RandomSource rng;
    if (!rng.Ok()) return false;
    mbedtls_rsa_context ctx;
    mbedtls_rsa_init(&ctx, MBEDTLS_RSA_PKCS_V15, 0);
    bool ok =
        mbedtls_rsa_gen_key(&ctx, &hc::RandomSource::Generate, &rng, bits, kPublicExponent) == 0;
    // The record promises exactly `bits` bits and p > q (coefficient = q^-1 mod p).
    ok = ok && mbedtls_mpi_bitlen(&ctx.N) == bits && mbedtls_mpi_cmp_mpi(&ctx.P, &ctx.Q) > 0;
    ok = ok && WriteKeyPair(ctx, kp);
    mbedtls_rsa_free(&ctx);  // wipes the numbers
    return ok;
}

}  // namespace

CSP_RV GenerateRsaKeyPairOnRecord(CContextObj* record, uint32_t ulModulusBits) {
    if (record == nullptr) return CKR_ARGUMENTS_BAD;
    std::unique_ptr<CRSAPubKey> pub(new (std::nothrow) CRSAPubKey);
    if (!pub) return CKR_HOST_MEMORY;
    std::unique_ptr<CRSAPriKey> pri(new (std::nothrow) CRSAPriKey);
    if (!pri) return CKR_HOST_MEMORY;
    if (ulModulusBits != 1024 && ulModulusBits != 2048) return CKR_GENERAL_ERROR;

    std::unique_ptr<CSP_RSA_KEY_PAIR> kp(new (std::nothrow) CSP_RSA_KEY_PAIR());
    if (!kp) return CKR_HOST_MEMORY;
    const bool ok = GenerateInto(ulModulusBits, *kp);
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
