// SPDX-License-Identifier: Apache-2.0
// PKCS#7 removal in the *_CBC_PAD mechanisms: every pad byte is checked.
// Each vector's last block is encrypted with the unpadded mechanism, then
// decrypted with the padded one in one part and in updates; OpenSSL's EVP
// decryption with padding is the independent referee of each verdict.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "cipher_test_util.h"

namespace {

using ctest::Bytes;

struct Verdict {
    bool good = false;
    Bytes plain;
};

Verdict OpenSslDecrypt(const char* cipherName, const Bytes& key, const Bytes& iv,
                       const Bytes& ciphertext) {
    Verdict v;
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, cipherName, nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(ciphertext.size() + 32);
    int n = 0, tail = 0;
    if (cipher != nullptr && ctx != nullptr &&
        EVP_DecryptInit_ex(ctx, cipher, nullptr, key.data(), iv.data()) == 1 &&
        EVP_DecryptUpdate(ctx, out.data(), &n, ciphertext.data(),
                          static_cast<int>(ciphertext.size())) == 1 &&
        EVP_DecryptFinal_ex(ctx, out.data() + n, &tail) == 1) {
        v.good = true;
        out.resize(static_cast<std::size_t>(n + tail));
        v.plain = out;
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    return v;
}

TEST(PaddingRemoval, EveryPadByteIsChecked) {
    hctest::RunVectorFile("cipher/pkcs7_padding.txt", [](hctest::VectorCase& v) {
        const uint32_t padded = ctest::MechanismByName(v.Get("Mechanism"));
        const Bytes lastBlock = v.GetHex("LastBlock");
        const std::string kept = v.Get("Kept");
        const bool aes = padded == CKM_AES_CBC_PAD;
        const uint32_t unpadded = aes ? CKM_AES_CBC : CKM_DES3_CBC;
        const uint32_t unit = ctest::UnitOf(padded);
        ASSERT_EQ(lastBlock.size(), unit);

        const Bytes key = hctest::PseudoRandom(aes ? 16 : 24, 91), iv(unit, 0x6B);
        ctest::KeyHandle h(aes ? CKM_AES_KEY_GEN : CKM_DES3_KEY_GEN, key);
        Bytes plain = hctest::PseudoRandom(2 * unit, 92);  // two blocks before the last
        plain.insert(plain.end(), lastBlock.begin(), lastBlock.end());
        const Bytes ciphertext = ctest::EncryptOnce(h.get(), ctest::Mechanism(unpadded, iv), plain);

        const Verdict ref =
            OpenSslDecrypt(aes ? "AES-128-CBC" : "DES-EDE3-CBC", key, iv, ciphertext);
        CSP_RV once = CKR_OK, parts = CKR_OK;
        const Bytes gotOnce =
            ctest::DecryptOnce(h.get(), ctest::Mechanism(padded, iv), ciphertext, &once);
        const Bytes gotParts = ctest::DecryptInParts(h.get(), ctest::Mechanism(padded, iv),
                                                     ciphertext, {3, unit, 1}, &parts);
        if (kept == "bad") {
            EXPECT_FALSE(ref.good) << "OpenSSL accepts the padding";
            EXPECT_EQ(once, CKR_ENCRYPTED_DATA_LEN_RANGE);
            EXPECT_EQ(parts, CKR_ENCRYPTED_DATA_LEN_RANGE);
            return;
        }
        Bytes want(plain.begin(), plain.end() - unit + std::stoul(kept));
        EXPECT_TRUE(ref.good);
        EXPECT_EQ(ref.plain, want);
        EXPECT_EQ(once, CKR_OK);
        EXPECT_EQ(gotOnce, want);
        EXPECT_EQ(parts, CKR_OK);
        EXPECT_EQ(gotParts, want);
    });
}

}  // namespace
