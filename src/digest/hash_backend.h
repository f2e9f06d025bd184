// SPDX-License-Identifier: Apache-2.0
// The seam between the digest classes and the code that hashes: each backend
// keeps its state in the object's own storage (no allocation per digest) and
// is reached through this table, so a backend changes in one file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hc::digest {

// Room for the largest backend state (OpenSSL's SHA512_CTX, 216 bytes); the
// storage is aligned for 64-bit words.
constexpr std::size_t kHashStateBytes = 256;

struct HashBackend {
    uint32_t length;  // digest bytes
    void (*init)(void* state);
    void (*update)(void* state, const uint8_t* data, std::size_t len);
    // Pads and writes `length` bytes; the state goes on as the hash of
    // message || padding, so later updates continue from there.
    void (*final)(void* state, uint8_t* out);
};

// MD2 on mbed TLS (OpenSSL has none); the others on OpenSSL's block functions.
extern const HashBackend kMd2Backend;
extern const HashBackend kMd5Backend;
extern const HashBackend kSha1Backend;
extern const HashBackend kSha256Backend;
extern const HashBackend kSha384Backend;
extern const HashBackend kSha512Backend;

}  // namespace hc::digest
