#include "rsa/rsa_key_context.h"

#include <new>

namespace hc {
namespace rsa {
namespace {

// An mbed TLS number that frees (and thereby wipes) itself.
struct Mpi {
    mbedtls_mpi v;
    Mpi() { mbedtls_mpi_init(&v); }
    ~Mpi() { mbedtls_mpi_free(&v); }
    Mpi(const Mpi&) = delete;
    Mpi& operator=(const Mpi&) = delete;
};

// Reads a big-endian component; a length of 0 gives the number 0.
bool Read(Mpi& m, const uint8_t* bytes, uint32_t len) {
    if (len == 0) return mbedtls_mpi_lset(&m.v, 0) == 0;
    return mbedtls_mpi_read_binary(&m.v, bytes, len) == 0;
}

bool Same(const mbedtls_mpi& a, const mbedtls_mpi& b) { return mbedtls_mpi_cmp_mpi(&a, &b) == 0; }

}  // namespace

RsaKeyContext::RsaKeyContext() { mbedtls_rsa_init(&ctx_, MBEDTLS_RSA_PKCS_V15, 0); }

RsaKeyContext::~RsaKeyContext() { mbedtls_rsa_free(&ctx_); }  // wipes every number

void RsaKeyContext::Restart() {
    mbedtls_rsa_free(&ctx_);
    mbedtls_rsa_init(&ctx_, MBEDTLS_RSA_PKCS_V15, 0);
    blinding_.reset();
    k_ = 0;
    publicLoaded_ = false;
    privateLoaded_ = false;
}

CSP_RV RsaKeyContext::LoadPublic(const uint8_t* n, uint32_t nLen, const uint8_t* e, uint32_t eLen) {
    if (nLen > kMaxComponentLen || eLen > kMaxPublicExponentLen) {
        Restart();
        return CKR_KEY_SIZE_RANGE;
    }
    if ((n == nullptr && nLen != 0) || (e == nullptr && eLen != 0)) {
        Restart();
        return CKR_ARGUMENTS_BAD;
    }
    Mpi newN, newE;
    if (!Read(newN, n, nLen) || !Read(newE, e, eLen)) {
        Restart();
        return CKR_HOST_MEMORY;
    }
    if (publicLoaded_ && Same(newN.v, ctx_.N) && Same(newE.v, ctx_.E)) return CKR_OK;

    Restart();
    mbedtls_mpi_swap(&ctx_.N, &newN.v);
    mbedtls_mpi_swap(&ctx_.E, &newE.v);
    k_ = static_cast<uint32_t>(mbedtls_mpi_size(&ctx_.N));
    ctx_.len = k_;
    if (k_ < kMinModulusLen) return CKR_KEY_SIZE_RANGE;
    publicLoaded_ = true;
    return CKR_OK;
}

CSP_RV RsaKeyContext::LoadPrivate(const uint8_t* d, uint32_t dLen, const uint8_t* p, uint32_t pLen,
                                  const uint8_t* q, uint32_t qLen, const uint8_t* dp,
                                  uint32_t dpLen, const uint8_t* dq, uint32_t dqLen,
                                  const uint8_t* qinv, uint32_t qinvLen) {
    const uint8_t* bytes[6] = {d, p, q, dp, dq, qinv};
    const uint32_t lens[6] = {dLen, pLen, qLen, dpLen, dqLen, qinvLen};
    privateLoaded_ = false;
    for (int i = 0; i < 6; ++i) {
        if (lens[i] > kMaxComponentLen) return CKR_KEY_SIZE_RANGE;
        if (bytes[i] == nullptr && lens[i] != 0) return CKR_ARGUMENTS_BAD;
    }
    if (!publicLoaded_) return CKR_KEY_SIZE_RANGE;

    Mpi values[6];
    for (int i = 0; i < 6; ++i)
        if (!Read(values[i], bytes[i], lens[i])) return CKR_HOST_MEMORY;
    mbedtls_mpi* targets[6] = {&ctx_.D, &ctx_.P, &ctx_.Q, &ctx_.DP, &ctx_.DQ, &ctx_.QP};

    // The components of the previous load are still in the context: when they
    // are the same, its cached values (blinding pair, Montgomery constants) belong
    // to this key and stay.
    bool same = true;
    for (int i = 0; i < 6 && same; ++i) same = Same(values[i].v, *targets[i]);
    if (!same) {
        // A different key: start over from n and e alone, so that nothing
        // cached for the earlier components is used with the new ones.
        Mpi keepN, keepE;
        if (mbedtls_mpi_copy(&keepN.v, &ctx_.N) != 0 || mbedtls_mpi_copy(&keepE.v, &ctx_.E) != 0) {
            Restart();
            return CKR_HOST_MEMORY;
        }
        const uint32_t k = k_;
        Restart();
        mbedtls_mpi_swap(&ctx_.N, &keepN.v);
        mbedtls_mpi_swap(&ctx_.E, &keepE.v);
        k_ = k;
        ctx_.len = k;
        publicLoaded_ = true;
        for (int i = 0; i < 6; ++i) mbedtls_mpi_swap(targets[i], &values[i].v);
    }
    privateLoaded_ = true;
    return CKR_OK;
}

bool RsaKeyContext::Public(const uint8_t* in, uint8_t* out) {
    if (!publicLoaded_) return false;
    return mbedtls_rsa_public(&ctx_, in, out) == 0;
}

bool RsaKeyContext::Private(const uint8_t* in, uint8_t* out) {
    if (!PrivateLoaded()) return false;
    if (!blinding_) {
        blinding_.reset(new (std::nothrow) hc::RandomSource);
        if (!blinding_ || !blinding_->Ok()) {
            blinding_.reset();
            return false;
        }
    }
    return mbedtls_rsa_private(&ctx_, &hc::RandomSource::Generate, blinding_.get(), in, out) == 0;
}

bool RsaKeyContext::Pkcs1Encrypt(const uint8_t* data, uint32_t len, uint8_t* out) {
    if (!publicLoaded_ || len + 11 > k_) return false;
    hc::RandomSource padding;
    if (!padding.Ok()) return false;
    return mbedtls_rsa_rsaes_pkcs1_v15_encrypt(&ctx_, &hc::RandomSource::Generate, &padding,
                                               MBEDTLS_RSA_PUBLIC, len, data, out) == 0;
}

}  // namespace rsa
}  // namespace hc
