// SPDX-License-Identifier: Apache-2.0
// AES with the key bytes marked secret: key set-up, encryption and
// decryption, through the key class and through the engine's exports, every
// key size and both modes.  Under valgrind memcheck (the `valgrind` stage)
// any branch or table index on a key byte, in hostcrypt or in the backend, is
// reported.  The results are public once computed and are declassified before
// they are compared.
#include <gtest/gtest.h>

#include <vector>

#include "cipher/aes_key.h"
#include "hostcrypt/hostcrypt.h"
#include "test_util.h"
#include "util/declassify.h"

namespace {

using hctest::Bytes;

struct Mode {
    uint32_t mechanism;
    bool cbc;
};
constexpr Mode kModes[] = {{CKM_AES_ECB, false}, {CKM_AES_CBC, true}, {CKM_AES_CBC_PAD, true}};

TEST(ConstantTime, AesKeyObjectWithASecretKey) {
    for (uint32_t keyLen : {16u, 24u, 32u})
        for (const Mode& mode : {kModes[0], kModes[1]}) {
            SCOPED_TRACE(keyLen);
            Bytes key = hctest::PseudoRandom(keyLen, keyLen);
            const Bytes plain = hctest::PseudoRandom(64, 7);
            Bytes iv(16, 0x24), ivCopy = iv;
            CSP_CK_MECHANISM m{mode.mechanism, mode.cbc ? iv.data() : nullptr, mode.cbc ? 16u : 0u};
            CAESKeyObj aes;
            hc::Classify(key.data(), key.size());
            ASSERT_EQ(aes.InitMechanism(&m, keyLen, key.data()), CKR_OK);
            Bytes cipher(64), back(64);
            if (mode.cbc) {
                ASSERT_TRUE(aes.EncryptCBC(plain.data(), cipher.data(), 64, iv.data()));
                ASSERT_TRUE(aes.DecryptCBC(cipher.data(), back.data(), 64, ivCopy.data()));
            } else {
                ASSERT_TRUE(aes.EncryptECB(plain.data(), cipher.data(), 64));
                ASSERT_TRUE(aes.DecryptECB(cipher.data(), back.data(), 64));
            }
            // A second start with the same secret key keeps the schedules.
            ASSERT_EQ(aes.InitMechanism(&m, keyLen, key.data()), CKR_OK);
            hc::Declassify(back.data(), back.size());
            hc::Declassify(iv.data(), iv.size());
            hc::Declassify(ivCopy.data(), ivCopy.size());
            EXPECT_EQ(back, plain);
            EXPECT_EQ(iv, ivCopy);
        }
}

TEST(ConstantTime, AesThroughTheExportsWithASecretKey) {
    for (uint32_t keyLen : {16u, 24u, 32u})
        for (const Mode& mode : kModes) {
            SCOPED_TRACE(keyLen);
            CSP_CK_MECHANISM gen{CKM_AES_KEY_GEN, nullptr, 0};
            CSP_HANDLE h = 0;
            ASSERT_EQ(Ex_GenKey(&gen, &h, 0), CKR_OK);
            Bytes key = hctest::PseudoRandom(keyLen, 3 * keyLen);
            hc::Classify(key.data(), key.size());
            CSP_KEY_VALUE kv{key.data(), keyLen};
            ASSERT_EQ(Ex_SetKey(h, &kv), CKR_OK);
            Bytes iv(16, 0x42);
            CSP_CK_MECHANISM m{mode.mechanism, mode.cbc ? iv.data() : nullptr, mode.cbc ? 16u : 0u};
            const Bytes plain = hctest::PseudoRandom(48, 11);
            Bytes cipher(64), back(64);
            uint32_t cipherLen = 64, backLen = 64;
            ASSERT_EQ(Ex_EncryptInit(&m, h), CKR_OK);
            ASSERT_EQ(Ex_Encrypt(h, plain.data(), 48, cipher.data(), &cipherLen), CKR_OK);
            // The ciphertext is public; the padding check of the decryption
            // then looks at public-derived bytes only.
            hc::Declassify(cipher.data(), cipher.size());
            ASSERT_EQ(Ex_DecryptInit(&m, h), CKR_OK);
            // Unpadding checks the last plaintext byte without branching on it;
            // the verdict and the plaintext length are the public result.
            ASSERT_EQ(Ex_Decrypt(h, cipher.data(), cipherLen, back.data(), &backLen), CKR_OK);
            hc::Declassify(back.data(), back.size());
            back.resize(backLen);
            EXPECT_EQ(back, plain);
            EXPECT_EQ(Ex_DelKey(h), CKR_OK);
        }
}

}  // namespace
