// SPDX-License-Identifier: Apache-2.0
// OpenSSL's EVP interface as an independent reference, called the way a host
// application would call it (the default library context).  Shared by the
// tests and the benchmarks.
#pragma once

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdint>
#include <vector>

namespace hcref {

// Makes EVP's DES, RC2 and RC4 (OpenSSL's legacy provider) available in the
// default library context, beside the default provider, once per process.
inline bool EnableLegacyCiphers() {
    static const bool loaded = OSSL_PROVIDER_load(nullptr, "default") != nullptr &&
                               OSSL_PROVIDER_load(nullptr, "legacy") != nullptr;
    return loaded;
}

// One keyed EVP cipher context, padding off.
class EvpCipher {
  public:
    EvpCipher(const char* name, const uint8_t* key, const uint8_t* iv, bool encrypt)
        : cipher_(EVP_CIPHER_fetch(nullptr, name, nullptr)), ctx_(EVP_CIPHER_CTX_new()) {
        ok_ = cipher_ != nullptr && ctx_ != nullptr &&
              EVP_CipherInit_ex2(ctx_, cipher_, key, iv, encrypt ? 1 : 0, nullptr) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx_, 0) == 1;
    }
    ~EvpCipher() {
        EVP_CIPHER_CTX_free(ctx_);
        EVP_CIPHER_free(cipher_);
    }
    EvpCipher(const EvpCipher&) = delete;
    EvpCipher& operator=(const EvpCipher&) = delete;

    bool ok() const { return ok_; }
    // A new operation: the key (null keeps it) and IV (null keeps it) set again.
    bool Restart(const uint8_t* key, const uint8_t* iv) {
        return EVP_CipherInit_ex2(ctx_, nullptr, key, iv, -1, nullptr) == 1;
    }
    bool Crypt(const uint8_t* in, uint8_t* out, std::size_t len) {
        int written = 0;
        return EVP_CipherUpdate(ctx_, out, &written, in, static_cast<int>(len)) == 1;
    }

  private:
    EVP_CIPHER* cipher_;
    EVP_CIPHER_CTX* ctx_;
    bool ok_ = false;
};

// One EVP digest context of a fetched algorithm.
class EvpDigest {
  public:
    explicit EvpDigest(const char* name)
        : md_(EVP_MD_fetch(nullptr, name, nullptr)), ctx_(EVP_MD_CTX_new()) {
        ok_ = md_ != nullptr && ctx_ != nullptr && EVP_DigestInit_ex2(ctx_, md_, nullptr) == 1;
    }
    ~EvpDigest() {
        EVP_MD_CTX_free(ctx_);
        EVP_MD_free(md_);
    }
    EvpDigest(const EvpDigest&) = delete;
    EvpDigest& operator=(const EvpDigest&) = delete;

    bool ok() const { return ok_; }
    const EVP_MD* md() const { return md_; }
    bool Update(const uint8_t* data, std::size_t len) {
        return EVP_DigestUpdate(ctx_, data, len) == 1;
    }
    std::vector<uint8_t> Final() {
        std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
        unsigned int len = 0;
        EVP_DigestFinal_ex(ctx_, out.data(), &len);
        out.resize(len);
        EVP_DigestInit_ex2(ctx_, md_, nullptr);
        return out;
    }

  private:
    EVP_MD* md_;
    EVP_MD_CTX* ctx_;
    bool ok_ = false;
};

// A one-shot digest with a context made and freed per message, as a host
// without a handle cache would call it.
inline bool OneShotDigest(const EVP_MD* md, const uint8_t* data, std::size_t len, uint8_t* out) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned int written = 0;
    const bool ok = ctx != nullptr && EVP_DigestInit_ex2(ctx, md, nullptr) == 1 &&
                    EVP_DigestUpdate(ctx, data, len) == 1 &&
                    EVP_DigestFinal_ex(ctx, out, &written) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

}  // namespace hcref
