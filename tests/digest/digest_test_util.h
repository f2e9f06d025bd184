// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <openssl/evp.h>

#include <string>

#include "hostcrypt/hostcrypt.h"
#include "test_util.h"

namespace hctest {

struct DigestAlg {
    const char* section;  // name in the vector file
    uint32_t mechanism;
    uint32_t length;
    const char* opensslName;  // null where OpenSSL has no implementation (MD2)
};

inline const std::vector<DigestAlg>& DigestAlgs() {
    static const std::vector<DigestAlg> algs = {
        {"MD2", CKM_MD2, 16, nullptr},         {"MD5", CKM_MD5, 16, "MD5"},
        {"SHA-1", CKM_SHA_1, 20, "SHA1"},      {"SHA-256", CKM_SHA256, 32, "SHA256"},
        {"SHA-384", CKM_SHA384, 48, "SHA384"}, {"SHA-512", CKM_SHA512, 64, "SHA512"},
    };
    return algs;
}

// The reference digest from OpenSSL's EVP interface.
inline Bytes OpensslDigest(const char* name, const Bytes& msg) {
    const EVP_MD* md = EVP_get_digestbyname(name);
    if (md == nullptr) {
        ADD_FAILURE() << "OpenSSL has no " << name;
        return {};
    }
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int len = 0;
    EVP_Digest(msg.data(), msg.size(), out.data(), &len, md, nullptr);
    out.resize(len);
    return out;
}

inline CSP_HANDLE StartDigestHandle(uint32_t mechanism) {
    CSP_CK_MECHANISM mech{mechanism, nullptr, 0};
    CSP_HANDLE h = 0;
    EXPECT_EQ(Ex_DigestInit(&mech, &h), CKR_OK);
    return h;
}

}  // namespace hctest
