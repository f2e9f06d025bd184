// SPDX-License-Identifier: Apache-2.0
// Known answers of the six digests through Ex_DigestInit / Ex_Digest, and
// through Ex_DigestUpdate in odd pieces.
#include <cstring>
#include <string>

#include "hostcrypt/hostcrypt.h"
#include "tool.h"

namespace {

struct Answer {
    int order;
    const char* name;
    uint32_t mechanism;
    const char* message;
    const char* digest;
};

// RFC 1319 (MD2), RFC 1321 (MD5), FIPS 180-2 (SHA family).
const Answer kAnswers[] = {
    {100, "MD2", CKM_MD2, "message digest", "ab4f496bfb2a530b219ff33031fe06b0"},
    {101, "MD5", CKM_MD5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {102, "SHA-1", CKM_SHA_1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {103, "SHA-256", CKM_SHA256, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {104, "SHA-384", CKM_SHA384, "abc",
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c82"
     "5a7"},
    {105, "SHA-512", CKM_SHA512, "abc",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3fee"
     "b"
     "bd454d4423643ce80e2a9ac94fa54ca49f"},
};

bool Check(const Answer& a, std::string& detail) {
    CSP_CK_MECHANISM mech{a.mechanism, nullptr, 0};
    const auto* msg = reinterpret_cast<const uint8_t*>(a.message);
    const auto len = static_cast<uint32_t>(std::strlen(a.message));
    for (int pass = 0; pass < 2; ++pass) {
        CSP_HANDLE h = 0;
        if (Ex_DigestInit(&mech, &h) != CKR_OK) {
            detail = "Ex_DigestInit failed";
            return false;
        }
        uint8_t out[64];
        uint32_t outLen = sizeof out;
        CSP_RV rv;
        if (pass == 0) {
            rv = Ex_Digest(h, msg, len, out, &outLen);
        } else {
            for (uint32_t off = 0; off < len; off += 3)
                Ex_DigestUpdate(h, msg + off, len - off < 3 ? len - off : 3);
            rv = Ex_DigestFinal(h, out, &outLen);
        }
        Ex_DestroyDigest(h);
        if (rv != CKR_OK || tool::ToHex(out, outLen) != a.digest) {
            detail = pass == 0 ? "single-part digest differs" : "multi-part digest differs";
            return false;
        }
    }
    return true;
}

template <int kIndex>
bool Run(std::string& detail) {
    return Check(kAnswers[kIndex], detail);
}

const tool::SelfTestRegistration kTests[] = {
    tool::SelfTestRegistration({kAnswers[0].order, kAnswers[0].name, Run<0>}),
    tool::SelfTestRegistration({kAnswers[1].order, kAnswers[1].name, Run<1>}),
    tool::SelfTestRegistration({kAnswers[2].order, kAnswers[2].name, Run<2>}),
    tool::SelfTestRegistration({kAnswers[3].order, kAnswers[3].name, Run<3>}),
    tool::SelfTestRegistration({kAnswers[4].order, kAnswers[4].name, Run<4>}),
    tool::SelfTestRegistration({kAnswers[5].order, kAnswers[5].name, Run<5>}),
};

}  // namespace
