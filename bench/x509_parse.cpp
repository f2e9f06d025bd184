// SPDX-License-Identifier: Apache-2.0
// x509parse_crt + hostcrypt_x509_free over every RSA certificate of the
// machine's CA bundle (DER), against mbed TLS's own parser and OpenSSL's
// d2i_X509 on the same certificates.  Compare the rows of one run.
#include <benchmark/benchmark.h>
#include <mbedtls/x509_crt.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <vector>

#include "hostcrypt/hostcrypt.h"

namespace {

// Times three X.509 parsers on one shared list of DER certificates, so their rates compare
// directly. Certificates() fills that list on its first call by decoding the PEM bundle and
// re-encoding the RSA entries as DER; later calls return the same vector. Each benchmark parses
// and frees one certificate at a time, then SetCounts reports the total. If the bundle can't be
// opened, the list is empty and the loops parse nothing.
const std::vector<std::vector<unsigned char>>& Certificates() {
    static const std::vector<std::vector<unsigned char>> certs = [] {
        std::vector<std::vector<unsigned char>> out;
        FILE* f = std::fopen("/etc/ssl/certs/ca-certificates.crt", "r");
        if (f == nullptr) return out;
        // A null return ends the loop, at end of file or at the first entry that fails to decode.
        while (X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr)) {
            // Starting from null makes i2d_X509 allocate the buffer, hence the OPENSSL_free below.
            unsigned char* buf = nullptr;
            const int len = i2d_X509(x, &buf);
            const bool rsa = EVP_PKEY_get_base_id(X509_get0_pubkey(x)) == EVP_PKEY_RSA;
            if (len > 0 && rsa) out.emplace_back(buf, buf + len);
            OPENSSL_free(buf);
            X509_free(x);
        }
        std::fclose(f);
        return out;
    }();
    return certs;
}

void SetCounts(benchmark::State& state) {
    // Counts certificates, not passes: 10 iterations over 120 certificates give 1200 items.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Certificates().size()));
}

void BM_X509ParseCrt(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& der : Certificates()) {
            x509_cert chain{};
            benchmark::DoNotOptimize(
                x509parse_crt(&chain, der.data(), static_cast<int32_t>(der.size())));
            hostcrypt_x509_free(&chain);
        }
    }
    SetCounts(state);
}

void BM_MbedtlsParseDer(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& der : Certificates()) {
            mbedtls_x509_crt crt;
            mbedtls_x509_crt_init(&crt);
            benchmark::DoNotOptimize(mbedtls_x509_crt_parse_der(&crt, der.data(), der.size()));
            mbedtls_x509_crt_free(&crt);
        }
    }
    SetCounts(state);
}

void BM_OpensslD2iX509(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& der : Certificates()) {
            // d2i_X509 advances the pointer it is given, so it gets a copy.
            const unsigned char* p = der.data();
            X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
            benchmark::DoNotOptimize(x);
            X509_free(x);
        }
    }
    SetCounts(state);
}

}  // namespace

BENCHMARK(BM_X509ParseCrt);
BENCHMARK(BM_MbedtlsParseDer);
BENCHMARK(BM_OpensslD2iX509);
