// SPDX-License-Identifier: Apache-2.0
// The published known-answer files of Debian's python3-cryptography-vectors,
// read from the installed package: NIST CAVP AES ECB/CBC (KAT and MMT) and
// TDES TECB/TCBC, and the RFC 6229 ARC4 key streams.  Every case runs through
// the single-part calls and through update calls in several splits, in the
// direction its file section names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cavp.h"
#include "common/cipher_test_util.h"

namespace {

using ctest::Bytes;

// Splits that cross block boundaries in every way the engine holds bytes back.
const std::vector<std::vector<std::size_t>> kSplits = {{1}, {7}, {15, 1}, {16}, {17, 33}};

struct CipherFile {
    const char* path;  // inside the package's cryptography_vectors folder
    uint32_t mechanism;
};

// ctest shows the file, not the bytes of the record.
void PrintTo(const CipherFile& file, std::ostream* os) { *os << file.path; }

std::string FileLabel(const testing::TestParamInfo<CipherFile>& info) {
    std::string name = info.param.path;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// The key of a case: KEY (AES, ARC4), KEY1..KEY3 (TDES MMT) or KEYs (TDES
// KAT: one DES key used three times).
Bytes KeyOf(hctest::VectorCase& c) {
    if (c.Has("KEY")) return c.GetHex("KEY");
    if (c.Has("KEYs")) {
        const Bytes k = c.GetHex("KEYs");
        Bytes key = k;
        key.insert(key.end(), k.begin(), k.end());
        key.insert(key.end(), k.begin(), k.end());
        return key;
    }
    Bytes key = c.GetHex("KEY1");
    for (const char* name : {"KEY2", "KEY3"}) {
        const Bytes k = c.GetHex(name);
        key.insert(key.end(), k.begin(), k.end());
    }
    return key;
}

// Runs `in` through one direction single-part and in every split; each result
// must equal `expected`.
void ExpectEveryWay(uint32_t mechanism, const Bytes& key, const Bytes& iv, bool encrypt,
                    const Bytes& in, const Bytes& expected) {
    ctest::KeyHandle h(ctest::KeyGenFor(mechanism), key);
    const ctest::Mechanism m(mechanism, iv);
    CSP_RV rv = CKR_OK;
    const Bytes once =
        encrypt ? ctest::EncryptOnce(h.get(), m, in, &rv) : ctest::DecryptOnce(h.get(), m, in, &rv);
    EXPECT_EQ(rv, CKR_OK);
    EXPECT_EQ(hctest::ToHex(once), hctest::ToHex(expected)) << "single part";
    for (const auto& split : kSplits) {
        std::vector<std::size_t> parts;
        for (std::size_t at = 0, i = 0; at < in.size(); ++i) {
            const std::size_t n = split[i % split.size()];
            parts.push_back(n);
            at += n;
        }
        const Bytes multi = encrypt ? ctest::EncryptInParts(h.get(), m, in, parts, &rv)
                                    : ctest::DecryptInParts(h.get(), m, in, parts, &rv);
        EXPECT_EQ(rv, CKR_OK);
        EXPECT_EQ(hctest::ToHex(multi), hctest::ToHex(expected))
            << "parts of " << split.front() << " bytes";
    }
}

class CavpBlockCipher : public testing::TestWithParam<CipherFile> {};

TEST_P(CavpBlockCipher, EveryCaseSingleAndMultiPart) {
    HC_REQUIRE_CAVP();
    const uint32_t mechanism = GetParam().mechanism;
    const bool cbc = mechanism == CKM_AES_CBC || mechanism == CKM_DES3_CBC;
    hctest::RunVectorFile(hctest::CavpFile(GetParam().path), [&](hctest::VectorCase& c) {
        c.Get("COUNT");
        const Bytes key = KeyOf(c);
        const Bytes iv = cbc ? c.GetHex("IV") : Bytes();
        const Bytes plain = c.GetHex("PLAINTEXT");
        const Bytes cipher = c.GetHex("CIPHERTEXT");
        if (c.Section() == "ENCRYPT") {
            ExpectEveryWay(mechanism, key, iv, true, plain, cipher);
        } else {
            ASSERT_EQ(c.Section(), "DECRYPT");
            ExpectEveryWay(mechanism, key, iv, false, cipher, plain);
        }
    });
}

const CipherFile kBlockFiles[] = {
#define HC_AES_FILES(mode, mech)                                 \
    {"ciphers/AES/" #mode "/" #mode "GFSbox128.rsp", mech},      \
        {"ciphers/AES/" #mode "/" #mode "GFSbox192.rsp", mech},  \
        {"ciphers/AES/" #mode "/" #mode "GFSbox256.rsp", mech},  \
        {"ciphers/AES/" #mode "/" #mode "KeySbox128.rsp", mech}, \
        {"ciphers/AES/" #mode "/" #mode "KeySbox192.rsp", mech}, \
        {"ciphers/AES/" #mode "/" #mode "KeySbox256.rsp", mech}, \
        {"ciphers/AES/" #mode "/" #mode "VarKey128.rsp", mech},  \
        {"ciphers/AES/" #mode "/" #mode "VarKey192.rsp", mech},  \
        {"ciphers/AES/" #mode "/" #mode "VarKey256.rsp", mech},  \
        {"ciphers/AES/" #mode "/" #mode "VarTxt128.rsp", mech},  \
        {"ciphers/AES/" #mode "/" #mode "VarTxt192.rsp", mech},  \
        {"ciphers/AES/" #mode "/" #mode "VarTxt256.rsp", mech},  \
        {"ciphers/AES/" #mode "/" #mode "MMT128.rsp", mech},     \
        {"ciphers/AES/" #mode "/" #mode "MMT192.rsp", mech}, {   \
        "ciphers/AES/" #mode "/" #mode "MMT256.rsp", mech        \
    }
    HC_AES_FILES(ECB, CKM_AES_ECB),
    HC_AES_FILES(CBC, CKM_AES_CBC),
#undef HC_AES_FILES
#define HC_TDES_FILES(mode, mech)                               \
    {"ciphers/3DES/" #mode "/T" #mode "invperm.rsp", mech},     \
        {"ciphers/3DES/" #mode "/T" #mode "permop.rsp", mech},  \
        {"ciphers/3DES/" #mode "/T" #mode "subtab.rsp", mech},  \
        {"ciphers/3DES/" #mode "/T" #mode "varkey.rsp", mech},  \
        {"ciphers/3DES/" #mode "/T" #mode "vartext.rsp", mech}, \
        {"ciphers/3DES/" #mode "/T" #mode "MMT1.rsp", mech},    \
        {"ciphers/3DES/" #mode "/T" #mode "MMT2.rsp", mech}, {  \
        "ciphers/3DES/" #mode "/T" #mode "MMT3.rsp", mech       \
    }
    HC_TDES_FILES(ECB, CKM_DES3_ECB),
    HC_TDES_FILES(CBC, CKM_DES3_CBC),
#undef HC_TDES_FILES
};

INSTANTIATE_TEST_SUITE_P(Files, CavpBlockCipher, testing::ValuesIn(kBlockFiles), FileLabel);

// RFC 6229: the key stream at OFFSET, as the encryption of zero bytes after
// OFFSET bytes of stream have gone by.
class CavpArc4 : public testing::TestWithParam<CipherFile> {};

TEST_P(CavpArc4, KeyStreamAtEveryOffsetSingleAndMultiPart) {
    HC_REQUIRE_CAVP();
    hctest::RunVectorFile(hctest::CavpFile(GetParam().path), [&](hctest::VectorCase& c) {
        c.Get("COUNT");
        ASSERT_EQ(c.Section(), "ENCRYPT");
        const Bytes key = c.GetHex("KEY");
        const auto offset = static_cast<std::size_t>(std::stoul(c.Get("OFFSET")));
        const Bytes plain = c.GetHex("PLAINTEXT");
        Bytes in(offset, 0);
        in.insert(in.end(), plain.begin(), plain.end());
        Bytes expected(offset, 0);
        {
            // The stream before OFFSET is not published: take it from a first run,
            // then hold every way of running to that run's tail.
            ctest::KeyHandle h(CKM_RC4_KEY_GEN, key);
            Bytes zeros(offset + plain.size(), 0);
            Bytes stream = ctest::EncryptOnce(h.get(), ctest::Mechanism(CKM_RC4), zeros);
            ASSERT_EQ(stream.size(), zeros.size());
            for (std::size_t i = 0; i < offset; ++i) expected[i] = stream[i];
        }
        const Bytes cipher = c.GetHex("CIPHERTEXT");
        expected.insert(expected.end(), cipher.begin(), cipher.end());
        ExpectEveryWay(CKM_RC4, key, {}, true, in, expected);
    });
}

const CipherFile kArc4Files[] = {
    {"ciphers/ARC4/rfc-6229-40.txt", CKM_RC4},  {"ciphers/ARC4/rfc-6229-56.txt", CKM_RC4},
    {"ciphers/ARC4/rfc-6229-64.txt", CKM_RC4},  {"ciphers/ARC4/rfc-6229-80.txt", CKM_RC4},
    {"ciphers/ARC4/rfc-6229-128.txt", CKM_RC4}, {"ciphers/ARC4/rfc-6229-192.txt", CKM_RC4},
    {"ciphers/ARC4/rfc-6229-256.txt", CKM_RC4},
};

INSTANTIATE_TEST_SUITE_P(Files, CavpArc4, testing::ValuesIn(kArc4Files), FileLabel);

}  // namespace
