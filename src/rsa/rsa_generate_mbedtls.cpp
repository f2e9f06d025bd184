// SPDX-License-Identifier: Apache-2.0
// RSA key-pair generation on mbed TLS (level with OpenSSL here, measured).
#include <mbedtls/rsa.h>

#include <cstddef>

#include "random/random.h"
#include "rsa/rsa_generate_backend.h"

namespace hc {
namespace rsa {
namespace {

constexpr int kPublicExponent = 65537;

// mbed TLS's random-callback shape over the library's FillRandom.
int DrawRandom(void*, unsigned char* out, std::size_t len) {
    while (len != 0) {
        const uint32_t chunk = len > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(len);
        if (FillRandom(out, chunk) != chunk) return MBEDTLS_ERR_RSA_RNG_FAILED;
        out += chunk;
        len -= chunk;
    }
    return 0;
}

// An mbed TLS number that frees (and thereby wipes) itself.
struct Mpi {
    mbedtls_mpi v;
    Mpi() { mbedtls_mpi_init(&v); }
    ~Mpi() { mbedtls_mpi_free(&v); }
    Mpi(const Mpi&) = delete;
    Mpi& operator=(const Mpi&) = delete;
};

// Writes `value` at its minimal length to the start of `field`.
bool WriteComponent(const Mpi& value, uint8_t* field, std::size_t fieldSize, uint32_t* pLen) {
    const std::size_t len = mbedtls_mpi_size(&value.v);
    if (len > fieldSize) return false;
    if (mbedtls_mpi_write_binary(&value.v, field, len) != 0) return false;
    *pLen = static_cast<uint32_t>(len);
    return true;
}

}  // namespace

bool GenerateKeyPairComponents(uint32_t bits, CSP_RSA_KEY_PAIR& kp) {
    mbedtls_rsa_context ctx;
    mbedtls_rsa_init(&ctx, MBEDTLS_RSA_PKCS_V15, 0);
    Mpi n, e, d, p, q, dp, dq, qinv;
    bool ok = mbedtls_rsa_gen_key(&ctx, &DrawRandom, nullptr, bits, kPublicExponent) == 0 &&
              mbedtls_rsa_export(&ctx, &n.v, &p.v, &q.v, &d.v, &e.v) == 0 &&
              mbedtls_rsa_export_crt(&ctx, &dp.v, &dq.v, &qinv.v) == 0;
    mbedtls_rsa_free(&ctx);  // wipes the context's numbers
    // The record promises exactly `bits` bits and p > q (coefficient = q^-1 mod p).
    ok = ok && mbedtls_mpi_bitlen(&n.v) == bits && mbedtls_mpi_cmp_mpi(&p.v, &q.v) > 0;
    return ok && WriteComponent(n, kp.modulus, sizeof kp.modulus, &kp.modulusLen) &&
           WriteComponent(e, kp.publicExponent, sizeof kp.publicExponent, &kp.publicExponentLen) &&
           WriteComponent(d, kp.privateExponent, sizeof kp.privateExponent,
                          &kp.privateExponentLen) &&
           WriteComponent(p, kp.prime1, sizeof kp.prime1, &kp.prime1Len) &&
           WriteComponent(q, kp.prime2, sizeof kp.prime2, &kp.prime2Len) &&
           WriteComponent(dp, kp.exponent1, sizeof kp.exponent1, &kp.exponent1Len) &&
           WriteComponent(dq, kp.exponent2, sizeof kp.exponent2, &kp.exponent2Len) &&
           WriteComponent(qinv, kp.coefficient, sizeof kp.coefficient, &kp.coefficientLen);
}

}  // namespace rsa
}  // namespace hc
