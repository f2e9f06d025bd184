// SPDX-License-Identifier: Apache-2.0
// Published known answers through the handle-based calls: single part, in
// parts of every chunk size, and back again.
#include <gtest/gtest.h>

#include "cipher_test_util.h"

namespace {

using ctest::Bytes;
using hctest::ToHex;

void RunBlockVectors(const std::string& file) {
    hctest::RunVectorFile(file, [](hctest::VectorCase& c) {
        const uint32_t mech = ctest::MechanismByName(c.Get("Mechanism"));
        const Bytes key = c.GetHex("Key");
        const Bytes iv = c.Has("IV") ? c.GetHex("IV") : Bytes{};
        const uint32_t bits =
            c.Has("EffectiveBits") ? static_cast<uint32_t>(std::stoul(c.Get("EffectiveBits"))) : 0;
        const Bytes pt = c.GetHex("Plaintext");
        const Bytes ct = c.GetHex("Ciphertext");

        ctest::KeyHandle key_handle(ctest::KeyGenFor(mech), key);
        const ctest::Mechanism m(mech, iv, bits);
        EXPECT_EQ(ToHex(ctest::EncryptOnce(key_handle.get(), m, pt)), ToHex(ct));
        EXPECT_EQ(ToHex(ctest::DecryptOnce(key_handle.get(), m, ct)), ToHex(pt));
        for (std::size_t chunk : hctest::kChunkSizes) {
            SCOPED_TRACE(chunk);
            const auto parts = ctest::EvenParts(pt.size(), chunk);
            EXPECT_EQ(ToHex(ctest::EncryptInParts(key_handle.get(), m, pt, parts)), ToHex(ct));
            EXPECT_EQ(ToHex(ctest::DecryptInParts(key_handle.get(), m, ct, parts)), ToHex(pt));
        }
        // Triple DES with three equal keys is single DES: run the DES cases
        // through the triple-DES class too.
        if (mech == CKM_DES_ECB) {
            Bytes tripled = key;
            tripled.insert(tripled.end(), key.begin(), key.end());
            tripled.insert(tripled.end(), key.begin(), key.end());
            ctest::KeyHandle des3(CKM_DES3_KEY_GEN, tripled);
            EXPECT_EQ(ToHex(ctest::EncryptOnce(des3.get(), ctest::Mechanism(CKM_DES3_ECB), pt)),
                      ToHex(ct));
        }
    });
}

TEST(KnownAnswer, Fips197Aes) { RunBlockVectors("cipher/fips197_aes.txt"); }
TEST(KnownAnswer, Sp800_38aAesCbc) { RunBlockVectors("cipher/sp800_38a_aes_cbc.txt"); }
TEST(KnownAnswer, DesAndTripleDes) { RunBlockVectors("cipher/sp800_67_20_des.txt"); }
TEST(KnownAnswer, Rfc2268Rc2) { RunBlockVectors("cipher/rfc2268_rc2.txt"); }

TEST(KnownAnswer, Rfc6229Rc4) {
    hctest::RunVectorFile("cipher/rfc6229_rc4.txt", [](hctest::VectorCase& c) {
        const uint32_t mech = ctest::MechanismByName(c.Get("Mechanism"));
        const Bytes key = c.GetHex("Key");
        const std::size_t offset = std::stoul(c.Get("Offset"));
        const Bytes stream = c.GetHex("KeyStream");
        ctest::KeyHandle h(ctest::KeyGenFor(mech), key);
        const Bytes zeros(offset + stream.size(), 0);
        const ctest::Mechanism m(mech);
        Bytes once = ctest::EncryptOnce(h.get(), m, zeros);
        ASSERT_EQ(once.size(), zeros.size());
        EXPECT_EQ(ToHex(Bytes(once.begin() + offset, once.end())), ToHex(stream));
        for (std::size_t chunk : hctest::kChunkSizes) {
            Bytes parts =
                ctest::EncryptInParts(h.get(), m, zeros, ctest::EvenParts(zeros.size(), chunk));
            EXPECT_EQ(parts, once) << "chunk " << chunk;
        }
    });
}

}  // namespace
