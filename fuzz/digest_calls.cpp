// SPDX-License-Identifier: Apache-2.0
// Drives the digest entry points with call sequences taken from the input and
// checks each finished digest against OpenSSL's EVP digests over the same bytes.
//
// Input: byte 0 picks the mechanism (one of the six, or an unknown number that
// must be refused); then a stream of operations, one byte each with its operands:
//   0: update with the next N bytes (N = next byte)
//   1: final with capacity C (next byte; 0 = length query)
//   2: single-part digest of the next N bytes (ends the cross-check: the digest
//      keeps running from the padded state)
//   3: delete the record and start a new one with the same mechanism
//   4: update with a null pointer and length N
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hostcrypt/hostcrypt.h"

namespace {

struct Mechanism {
    uint32_t number;
    const char* evp_name;  // nullptr: no reference (MD2 is not in OpenSSL's default provider)
    uint32_t length;
};

const Mechanism kMechanisms[] = {
    {CKM_MD2, nullptr, 16},     {CKM_MD5, "MD5", 16},       {CKM_SHA_1, "SHA1", 20},
    {CKM_SHA256, "SHA256", 32}, {CKM_SHA384, "SHA384", 48}, {CKM_SHA512, "SHA512", 64},
};

void Check(bool ok) {
    if (!ok) std::abort();
}

class Reference {
  public:
    explicit Reference(const char* name) : md_(name ? EVP_get_digestbyname(name) : nullptr) {
        Restart();
    }
    ~Reference() { EVP_MD_CTX_free(ctx_); }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    void Restart() {
        if (md_ == nullptr) return;
        if (ctx_ == nullptr) ctx_ = EVP_MD_CTX_new();
        Check(ctx_ != nullptr && EVP_DigestInit_ex(ctx_, md_, nullptr) == 1);
        valid_ = true;
    }
    void Update(const uint8_t* data, size_t len) {
        if (valid_ && len != 0) Check(EVP_DigestUpdate(ctx_, data, len) == 1);
    }
    // Compares a finished digest with the reference, if the reference still follows.
    void CompareFinal(const uint8_t* digest, uint32_t len) {
        if (!valid_) return;
        uint8_t expected[EVP_MAX_MD_SIZE];
        unsigned int expected_len = 0;
        Check(EVP_DigestFinal_ex(ctx_, expected, &expected_len) == 1);
        Check(expected_len == len && std::memcmp(expected, digest, len) == 0);
        valid_ = false;
    }
    void Lose() { valid_ = false; }

  private:
    const EVP_MD* md_;
    EVP_MD_CTX* ctx_ = nullptr;
    bool valid_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t count = sizeof kMechanisms / sizeof kMechanisms[0];
    if (data[0] >= count) {
        // Anything else is refused, and no record is left behind.
        CSP_CK_MECHANISM mech = {0x230u + data[0], nullptr, 0};
        CSP_HANDLE h = 0;
        const CSP_RV rv = Ex_DigestInit(&mech, &h);
        if (mech.mechanism == CKM_SHA256 || mech.mechanism == CKM_SHA384 ||
            mech.mechanism == CKM_SHA512) {
            Check(rv == CKR_OK);
            Ex_DestroyDigest(h);
        } else {
            Check(rv == CKR_MECHANISM_INVALID && h == 0);
        }
        return 0;
    }
    const Mechanism& m = kMechanisms[data[0]];
    CSP_CK_MECHANISM mech = {m.number, nullptr, 0};
    CSP_HANDLE h = 0;
    Check(Ex_DigestInit(&mech, &h) == CKR_OK && h != 0);
    Reference ref(m.evp_name);
    bool running = true;

    size_t pos = 1;
    auto next = [&](size_t& value) {
        if (pos >= size) return false;
        value = data[pos++];
        return true;
    };
    size_t op = 0;
    while (next(op)) {
        size_t n = 0;
        switch (op % 5) {
            case 0: {
                if (!next(n)) break;
                n = n < size - pos ? n : size - pos;
                const CSP_RV rv = Ex_DigestUpdate(h, data + pos, static_cast<uint32_t>(n));
                Check(rv == (running ? CKR_OK : CKR_OPERATION_NOT_INITIALIZED));
                if (running) ref.Update(data + pos, n);
                pos += n;
                break;
            }
            case 1: {
                if (!next(n)) break;
                uint8_t out[64];
                uint32_t len = static_cast<uint32_t>(n);
                const CSP_RV rv = Ex_DigestFinal(h, n == 0 ? nullptr : out, &len);
                if (!running) {
                    Check(rv == CKR_OPERATION_NOT_INITIALIZED);
                } else if (n == 0) {
                    Check(rv == CKR_OK && len == m.length);  // a query keeps the digest running
                } else if (n < m.length) {
                    Check(rv == CKR_BUFFER_TOO_SMALL && len == m.length);
                } else {
                    Check(rv == CKR_OK && len == m.length);
                    ref.CompareFinal(out, len);
                    running = false;
                }
                break;
            }
            case 2: {
                if (!next(n)) break;
                n = n < size - pos ? n : size - pos;
                uint8_t out[64];
                uint32_t len = sizeof out;
                const CSP_RV rv = Ex_Digest(h, data + pos, static_cast<uint32_t>(n), out, &len);
                Check(rv == (running ? CKR_OK : CKR_OPERATION_NOT_INITIALIZED));
                if (running) Check(len == m.length);
                ref.Lose();
                pos += n;
                break;
            }
            case 3:
                Check(Ex_DestroyDigest(h) == CKR_OK);
                Check(Ex_DelKey(h) == CKR_ARGUMENTS_BAD);
                Check(Ex_DigestInit(&mech, &h) == CKR_OK);
                ref.Restart();
                running = true;
                break;
            case 4: {
                if (!next(n)) break;
                const CSP_RV rv = Ex_DigestUpdate(h, nullptr, static_cast<uint32_t>(n));
                // A null pointer with bytes to absorb is refused; with none it absorbs nothing.
                if (!running) {
                    Check(rv == CKR_OPERATION_NOT_INITIALIZED);
                } else {
                    Check(rv == (n == 0 ? CKR_OK : CKR_ARGUMENTS_BAD));
                }
                break;
            }
        }
    }
    Check(Ex_DestroyDigest(h) == CKR_OK);
    return 0;
}
