// SPDX-License-Identifier: Apache-2.0
// Fuzz target: arbitrary PEM or DER input to x509parse_crt, twice into one
// chain (the second call appends), then hostcrypt_x509_free.  Checks that
// every filled record points only into its own raw copy and that a failed
// record is all zero.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "hostcrypt/x509.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

bool Inside(const x509_buf& b, const x509_buf& raw) {
    if (b.p == nullptr) return b.len == 0;
    return b.len >= 0 && b.p >= raw.p && b.p + b.len <= raw.p + raw.len;
}

void CheckName(const x509_name& first, const x509_buf& raw) {
    for (const x509_name* n = &first; n != nullptr; n = n->next) {
        Require(Inside(n->oid, raw));
        Require(Inside(n->val, raw));
    }
}

void CheckChain(const x509_cert& chain) {
    static const uint8_t kZero[sizeof(x509_cert)] = {};
    for (const x509_cert* c = &chain; c != nullptr; c = c->next) {
        if (c->version == 0) {
            // Only a failed record holds no certificate, and it is all zero.
            Require(c->next == nullptr && std::memcmp(c, kZero, sizeof *c) == 0);
            continue;
        }
        Require(c->version >= 1 && c->version <= 3);
        for (const x509_buf* b :
             {&c->tbs, &c->serial, &c->sig_oid1, &c->issuer_raw, &c->subject_raw, &c->pk_oid,
              &c->issuer_id, &c->subject_id, &c->v3_ext, &c->sig_oid2, &c->sig})
            Require(Inside(*b, c->raw));
        CheckName(c->issuer, c->raw);
        CheckName(c->subject, c->raw);
        Require(c->rsa.N.n > 0 && c->rsa.N.p != nullptr && c->rsa.E.n > 0 && c->rsa.E.p != nullptr);
        Require(c->rsa.len > 0 && c->rsa.len <= 4 * c->rsa.N.n);
        Require(c->sig_alg >= 2 && c->sig_alg <= 14);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // A private copy of exactly `size` bytes: any read past it is caught.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
    if (copy == nullptr) return 0;
    if (size > 0) std::memcpy(copy, data, size);
    x509_cert chain;
    std::memset(&chain, 0, sizeof chain);
    const int32_t first = x509parse_crt(&chain, copy, static_cast<int32_t>(size));
    Require(first == 0 || first == 1 || first < 0);
    CheckChain(chain);
    x509parse_crt(&chain, copy, static_cast<int32_t>(size));
    CheckChain(chain);
    hostcrypt_x509_free(&chain);
    static const uint8_t kZero[sizeof(x509_cert)] = {};
    Require(std::memcmp(&chain, kZero, sizeof chain) == 0);
    std::free(copy);
    return 0;
}
