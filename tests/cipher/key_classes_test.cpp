// SPDX-License-Identifier: Apache-2.0
// The key classes on their own: mechanism and parameter rules, key sizes,
// units and the transforms' chaining.  (Each class's display name is checked
// where it matters, on the record that Ex_GenKey builds: tests/api/keys_test.cpp.)
#include <gtest/gtest.h>

#include <memory>

#include "cipher/key_classes.h"
#include "cipher_test_util.h"
#include "key_objects.h"

namespace {

using ctest::Bytes;

using ctest::Cls;
using ctest::Make;

constexpr int kNull = -1;  // parameter pointer null, with the length given

struct InitCase {
    Cls cls;
    uint32_t mechanism;
    int paramLen;      // bytes of parameter, or kNull
    uint32_t nullLen;  // ulParameterLen when the pointer is null
    uint32_t keyLen;
    CSP_RV expected;
};

TEST(KeyClasses, InitMechanismRules) {
    const InitCase cases[] = {
        // AES: ECB takes no parameter; CBC needs exactly 16 bytes, else MECHANISM_INVALID.
        {Cls::kAES, CKM_AES_ECB, 0, 0, 16, CKR_OK},
        {Cls::kAES, CKM_AES_CBC, 16, 0, 24, CKR_OK},
        {Cls::kAES, CKM_AES_CBC_PAD, 15, 0, 32, CKR_MECHANISM_INVALID},
        {Cls::kAES, CKM_AES_CBC, 17, 0, 16, CKR_MECHANISM_INVALID},
        {Cls::kAES, CKM_AES_CBC, kNull, 16, 16, CKR_MECHANISM_INVALID},
        {Cls::kAES, CKM_DES_ECB, 0, 0, 16, CKR_MECHANISM_INVALID},
        {Cls::kAES, CKM_AES_ECB, 0, 0, 15, CKR_KEY_SIZE_RANGE},
        {Cls::kAES, CKM_AES_ECB, 0, 0, 17, CKR_KEY_SIZE_RANGE},
        {Cls::kAES, CKM_AES_ECB, 0, 0, 0, CKR_KEY_SIZE_RANGE},
        // Triple DES: CBC IV exactly 8, else MECHANISM_PARAM_INVALID; 24-byte keys.
        {Cls::kDES3, CKM_DES3_ECB, 0, 0, 24, CKR_OK},
        {Cls::kDES3, CKM_DES3_CBC, 8, 0, 24, CKR_OK},
        {Cls::kDES3, CKM_DES3_CBC, 7, 0, 24, CKR_MECHANISM_PARAM_INVALID},
        {Cls::kDES3, CKM_DES3_CBC_PAD, kNull, 8, 24, CKR_MECHANISM_PARAM_INVALID},
        {Cls::kDES3, CKM_DES_ECB, 0, 0, 24, CKR_MECHANISM_INVALID},
        {Cls::kDES3, CKM_DES3_ECB, 0, 0, 23, CKR_KEY_SIZE_RANGE},
        {Cls::kDES3, CKM_DES3_ECB, 0, 0, 16, CKR_KEY_SIZE_RANGE},
        {Cls::kDES3, CKM_DES3_ECB, 0, 0, 32, CKR_OK},
        // DES: accepts every mechanism except a CBC one with a bad IV.
        {Cls::kDES, CKM_DES_ECB, 0, 0, 8, CKR_OK},
        {Cls::kDES, CKM_DES_CBC, 9, 0, 8, CKR_MECHANISM_PARAM_INVALID},
        {Cls::kDES, CKM_DES_CBC_PAD, 8, 0, 8, CKR_OK},
        {Cls::kDES, CKM_AES_CBC, 0, 0, 8, CKR_OK},
        {Cls::kDES, CKM_DES_OFB64, 0, 0, 8, CKR_OK},
        {Cls::kDES, CKM_DES_ECB, 0, 0, 7, CKR_KEY_SIZE_RANGE},
        {Cls::kDES, CKM_DES_ECB, 0, 0, 24, CKR_OK},
        // RC2: always a parameter; ECB at least 4 bytes, CBC exactly 12.
        {Cls::kRC2, CKM_RC2_ECB, 8, 0, 16, CKR_OK},
        {Cls::kRC2, CKM_RC2_ECB, 3, 0, 16, CKR_MECHANISM_PARAM_INVALID},
        {Cls::kRC2, CKM_RC2_CBC, 8, 0, 16, CKR_MECHANISM_PARAM_INVALID},
        {Cls::kRC2, CKM_RC2_CBC_PAD, 12, 0, 16, CKR_OK},
        {Cls::kRC2, CKM_AES_ECB, kNull, 0, 16, CKR_MECHANISM_PARAM_INVALID},
        {Cls::kRC2, CKM_AES_ECB, 4, 0, 16, CKR_MECHANISM_INVALID},
        {Cls::kRC2, CKM_RC2_ECB, 4, 0, 0, CKR_KEY_SIZE_RANGE},
        {Cls::kRC2, CKM_RC2_ECB, 4, 0, 129, CKR_KEY_SIZE_RANGE},
        {Cls::kRC2, CKM_RC2_ECB, 4, 0, 128, CKR_OK},
        {Cls::kRC2, CKM_RC2_ECB, 4, 0, 1, CKR_OK},
        // RC4: CKM_RC4 only, any parameter, keys of at least one byte.
        {Cls::kRC4, CKM_RC4, 0, 0, 1, CKR_OK},
        {Cls::kRC4, CKM_RC4, 0, 0, 300, CKR_OK},
        {Cls::kRC4, CKM_AES_ECB, 0, 0, 16, CKR_MECHANISM_INVALID},
        {Cls::kRC4, CKM_RC4, 0, 0, 0, CKR_KEY_SIZE_RANGE},
    };
    const Bytes key = hctest::PseudoRandom(300, 1);
    for (const InitCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "class " << static_cast<int>(c.cls) << " mech 0x" << std::hex << c.mechanism
                     << std::dec << " param " << c.paramLen << " key " << c.keyLen);
        auto obj = Make(c.cls);
        Bytes param(c.paramLen > 0 ? c.paramLen : 0, 0x40);
        CSP_CK_MECHANISM m{c.mechanism,
                           c.paramLen == kNull || c.paramLen == 0 ? nullptr : param.data(),
                           c.paramLen == kNull ? c.nullLen : static_cast<uint32_t>(param.size())};
        EXPECT_EQ(obj->InitMechanism(&m, c.keyLen, key.data()), c.expected);
        EXPECT_EQ(obj->InitMechanism(nullptr, c.keyLen, key.data()), CKR_ARGUMENTS_BAD);
        // Symmetric keys ignore RSA components.
        EXPECT_EQ(obj->SetPublicKey(&m, 0, nullptr, 0, nullptr), CKR_OK);
        EXPECT_EQ(obj->SetPrivateKey(&m, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                     0, nullptr),
                  CKR_OK);
    }
}

TEST(KeyClasses, Units) {
    struct UnitCase {
        Cls cls;
        uint32_t mechanism;
        CSP_RV rv;
        uint32_t unit;
    };
    const UnitCase cases[] = {
        {Cls::kAES, CKM_RC4, CKR_OK, 16},
        {Cls::kDES3, CKM_AES_ECB, CKR_OK, 8},
        {Cls::kRC2, CKM_RC4, CKR_OK, 8},
        {Cls::kRC4, CKM_AES_CBC, CKR_OK, 1},
        {Cls::kDES, CKM_DES_ECB, CKR_OK, 8},
        {Cls::kDES, CKM_DES_CBC_PAD, CKR_OK, 8},
        {Cls::kDES, CKM_DES_OFB64, CKR_OK, 1},
        {Cls::kDES, CKM_DES_CFB8, CKR_OK, 1},
        {Cls::kDES, CKM_AES_CBC, CKR_MECHANISM_INVALID, 77},
        {Cls::kDES, CKM_DES3_ECB, CKR_MECHANISM_INVALID, 77},
    };
    for (const UnitCase& c : cases) {
        auto obj = Make(c.cls);
        CSP_CK_MECHANISM m{c.mechanism, nullptr, 0};
        uint32_t unit = 77;
        EXPECT_EQ(obj->GetLength(&m, &unit), c.rv) << std::hex << c.mechanism;
        EXPECT_EQ(unit, c.unit) << std::hex << c.mechanism;
    }
    uint32_t unit = 0;
    EXPECT_EQ(CDESKeyObj().GetLength(nullptr, &unit), CKR_ARGUMENTS_BAD);
}

TEST(KeyClasses, RefusedInitKeepsSchedules) {
    CAESKeyObj aes;
    const Bytes keyA = hctest::FromHex("000102030405060708090a0b0c0d0e0f");
    CSP_CK_MECHANISM ecb{CKM_AES_ECB, nullptr, 0};
    ASSERT_EQ(aes.InitMechanism(&ecb, 16, keyA.data()), CKR_OK);
    const Bytes other(17, 0x55);
    EXPECT_EQ(aes.InitMechanism(&ecb, 17, other.data()), CKR_KEY_SIZE_RANGE);
    CSP_CK_MECHANISM badIv{CKM_AES_CBC, nullptr, 0};
    EXPECT_EQ(aes.InitMechanism(&badIv, 16, other.data()), CKR_MECHANISM_INVALID);
    Bytes block = hctest::FromHex("00112233445566778899aabbccddeeff");
    aes.EncryptECB(block.data(), block.data(), 16);
    EXPECT_EQ(hctest::ToHex(block), "69c4e0d86a7b0430d8cdb78070b4c55a");
}

TEST(KeyClasses, CbcChainsThroughTheIv) {
    const Bytes key = hctest::PseudoRandom(24, 2);
    const Bytes data = hctest::PseudoRandom(64, 3);
    Bytes iv = hctest::PseudoRandom(8, 4);
    C3DESKeyObj des3;
    CSP_CK_MECHANISM m{CKM_DES3_CBC, iv.data(), 8};
    ASSERT_EQ(des3.InitMechanism(&m, 24, key.data()), CKR_OK);
    Bytes whole(64), split(64);
    Bytes iv1 = iv, iv2 = iv;
    des3.EncryptCBC(data.data(), whole.data(), 64, iv1.data());
    des3.EncryptCBC(data.data(), split.data(), 24, iv2.data());
    des3.EncryptCBC(data.data() + 24, split.data() + 24, 40, iv2.data());
    EXPECT_EQ(whole, split);
    EXPECT_EQ(iv1, iv2);
}

TEST(KeyClasses, Rc4StreamRunsOnAndRestarts) {
    CRC4KeyObj rc4;
    const Bytes key = hctest::Ascii("Key");
    CSP_CK_MECHANISM m{CKM_RC4, nullptr, 0};
    const Bytes abc = hctest::Ascii("abc");
    Bytes once(3), parts(3), again(3);
    ASSERT_EQ(rc4.InitMechanism(&m, 3, key.data()), CKR_OK);
    rc4.Crypt(abc.data(), once.data(), 3);
    ASSERT_EQ(rc4.InitMechanism(&m, 3, key.data()), CKR_OK);
    rc4.Crypt(abc.data(), parts.data(), 1);
    rc4.Crypt(abc.data() + 1, parts.data() + 1, 2);
    ASSERT_EQ(rc4.InitMechanism(&m, 3, key.data()), CKR_OK);
    rc4.Crypt(abc.data(), again.data(), 3);
    EXPECT_EQ(once, parts);
    EXPECT_EQ(once, again);
}

}  // namespace
