// SPDX-License-Identifier: Apache-2.0
// The AES key object keeps its schedules across starts that bring the same
// key and mode, and sets only the IV per call.  Every way a start can change
// what the schedules must hold is checked against OpenSSL's EVP (an
// independent reference): a new key value between starts (one differing only
// in its last byte too), a switch between ECB and CBC, between key sizes,
// and encryption and decryption taking turns on one record.
#include <gtest/gtest.h>

#include "cipher/aes_key.h"
#include "common/cipher_test_util.h"
#include "common/evp_reference.h"

namespace {

using ctest::Bytes;

Bytes Evp(const char* name, const Bytes& key, const Bytes& iv, bool encrypt, const Bytes& in) {
    hcref::EvpCipher c(name, key.data(), iv.empty() ? nullptr : iv.data(), encrypt);
    EXPECT_TRUE(c.ok()) << name;
    Bytes out(in.size());
    EXPECT_TRUE(c.Crypt(in.data(), out.data(), in.size()));
    return out;
}

const char* EvpName(std::size_t keyLen, bool cbc) {
    static const char* const kNames[2][3] = {{"AES-128-ECB", "AES-192-ECB", "AES-256-ECB"},
                                             {"AES-128-CBC", "AES-192-CBC", "AES-256-CBC"}};
    return kNames[cbc ? 1 : 0][keyLen == 16 ? 0 : keyLen == 24 ? 1 : 2];
}

struct Start {
    std::size_t keyLen;
    uint8_t lastKeyByte;  // the key is PseudoRandom(keyLen) with this last byte
    bool cbc;
    bool encrypt;
};

// One record, these starts in this order; each result against EVP.
const Start kSequence[] = {
    {16, 0x00, true, true},  {16, 0x00, true, true},    // same key and mode again
    {16, 0x01, true, true},                             // last key byte changed
    {16, 0x01, false, true},                            // CBC -> ECB, same key
    {16, 0x01, true, false}, {16, 0x01, true, true},    // decrypt, then encrypt again
    {32, 0x01, true, true},  {24, 0x01, false, false},  // other key sizes
    {16, 0x00, true, false}, {16, 0x00, true, false},   // back to the first key
};

TEST(AesScheduleReuse, EveryChangeBetweenStartsTakesEffect) {
    ctest::KeyHandle h(CKM_AES_KEY_GEN);
    const Bytes data = hctest::PseudoRandom(80, 5);
    int step = 0;
    for (const Start& s : kSequence) {
        SCOPED_TRACE(step++);
        Bytes key = hctest::PseudoRandom(s.keyLen, 9);
        key.back() = s.lastKeyByte;
        CSP_KEY_VALUE kv{key.data(), static_cast<uint32_t>(key.size())};
        ASSERT_EQ(Ex_SetKey(h.get(), &kv), CKR_OK);
        const Bytes iv = s.cbc ? hctest::PseudoRandom(16, 100 + step) : Bytes();
        const ctest::Mechanism m(s.cbc ? CKM_AES_CBC : CKM_AES_ECB, iv);
        const Bytes expected = Evp(EvpName(s.keyLen, s.cbc), key, iv, s.encrypt, data);
        const Bytes once =
            s.encrypt ? ctest::EncryptOnce(h.get(), m, data) : ctest::DecryptOnce(h.get(), m, data);
        EXPECT_EQ(hctest::ToHex(once), hctest::ToHex(expected)) << "single part";
        // Updates of 17 bytes: the IV chains through the record's copy.
        const Bytes parts = s.encrypt
                                ? ctest::EncryptInParts(h.get(), m, data, ctest::EvenParts(80, 17))
                                : ctest::DecryptInParts(h.get(), m, data, ctest::EvenParts(80, 17));
        EXPECT_EQ(hctest::ToHex(parts), hctest::ToHex(expected)) << "in parts";
    }
}

// A transform of the other mode than the last start named (a running ECB
// operation on a record whose CBC start then failed further on) runs with
// the same key, as the schedules of a key object always did.
TEST(AesScheduleReuse, TransformOfTheOtherModeUsesTheSameKey) {
    const Bytes key = hctest::PseudoRandom(16, 21);
    const Bytes data = hctest::PseudoRandom(32, 22);
    Bytes iv(16, 0x33);
    CAESKeyObj aes;
    CSP_CK_MECHANISM cbc{CKM_AES_CBC, iv.data(), 16};
    ASSERT_EQ(aes.InitMechanism(&cbc, 16, key.data()), CKR_OK);
    Bytes out(32);
    ASSERT_TRUE(aes.EncryptECB(data.data(), out.data(), 32));
    EXPECT_EQ(out, Evp("AES-128-ECB", key, {}, true, data));
    Bytes chained = iv;
    ASSERT_TRUE(aes.EncryptCBC(data.data(), out.data(), 32, chained.data()));
    EXPECT_EQ(out, Evp("AES-128-CBC", key, iv, true, data));
}

}  // namespace
