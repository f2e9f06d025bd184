// SPDX-License-Identifier: Apache-2.0
// MD2 on mbed TLS: OpenSSL 3.0 has no MD2.  MD2's finish leaves its state as
// the padding and checksum blocks made it; later updates continue from there.
#include <mbedtls/md2.h>

#include <new>

#include "digest/hash_backend.h"

namespace hc::digest {

namespace {

static_assert(sizeof(mbedtls_md2_context) <= kHashStateBytes && alignof(mbedtls_md2_context) <= 8,
              "MD2 state fits");

mbedtls_md2_context* Md2(void* state) { return static_cast<mbedtls_md2_context*>(state); }

void Md2Init(void* state) {
    mbedtls_md2_init(new (state) mbedtls_md2_context);
    mbedtls_md2_starts_ret(Md2(state));
}

void Md2Update(void* state, const uint8_t* data, std::size_t len) {
    mbedtls_md2_update_ret(Md2(state), data, len);
}

void Md2Final(void* state, uint8_t* out) { mbedtls_md2_finish_ret(Md2(state), out); }

}  // namespace

const HashBackend kMd2Backend = {16, Md2Init, Md2Update, Md2Final};

}  // namespace hc::digest
