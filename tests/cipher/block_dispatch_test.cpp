// SPDX-License-Identifier: Apache-2.0
// The block dispatch on its own: for every mechanism row, which key objects run
// it and what a missing or short IV answers; the engine reaches these only
// after the key class's own Init and unit checks, so the mismatches below are
// the dispatch's guard, not a path a caller can take.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "cipher/block_dispatch.h"
#include "cipher/key_classes.h"
#include "key_objects.h"

namespace {

using hc::cipher::CheckTransform;
using hc::cipher::RowOf;
using hc::cipher::RunTransform;

using ctest::Cls;
using ctest::Make;

constexpr int kNull = -1;  // no parameter at all

struct DispatchCase {
    Cls cls;
    uint32_t mechanism;
    int paramLen;
    CSP_RV expected;
};

TEST(BlockDispatch, EachRowRunsOnItsFamilyAndAnswersAShortIvAsItsKeyClassDoes) {
    const DispatchCase cases[] = {
        {Cls::kAES, CKM_AES_ECB, kNull, CKR_OK},
        {Cls::kAES, CKM_AES_CBC, 16, CKR_OK},
        {Cls::kAES, CKM_AES_CBC_PAD, 15, CKR_MECHANISM_INVALID},
        {Cls::kAES, CKM_AES_CBC, kNull, CKR_MECHANISM_INVALID},
        {Cls::kDES, CKM_DES_ECB, kNull, CKR_OK},
        {Cls::kDES, CKM_DES_CBC, 8, CKR_OK},
        {Cls::kDES, CKM_DES_CBC_PAD, 7, CKR_MECHANISM_PARAM_INVALID},
        {Cls::kDES3, CKM_DES3_CBC, kNull, CKR_MECHANISM_PARAM_INVALID},
        {Cls::kDES3, CKM_DES3_ECB, kNull, CKR_OK},
        {Cls::kDES3, CKM_DES_ECB, kNull, CKR_OK},  // DES and triple DES share the transforms
        {Cls::kDES, CKM_DES3_CBC_PAD, 8, CKR_OK},
        {Cls::kRC2, CKM_RC2_ECB, 4, CKR_OK},
        {Cls::kRC2, CKM_RC2_CBC, 12, CKR_OK},
        {Cls::kRC2, CKM_RC2_CBC_PAD, 8, CKR_ARGUMENTS_BAD},  // the IV is bytes 4 to 11
        {Cls::kRC2, CKM_RC2_CBC, kNull, CKR_ARGUMENTS_BAD},
        {Cls::kRC4, CKM_RC4, kNull, CKR_OK},
        // No transform at all, whatever the key.
        {Cls::kDES, CKM_DES_OFB64, kNull, CKR_MECHANISM_INVALID},
        {Cls::kDES, CKM_DES_CFB8, kNull, CKR_MECHANISM_INVALID},
        {Cls::kDES, 0x80000023, kNull, CKR_MECHANISM_INVALID},
        {Cls::kAES, CKM_RSA_PKCS, kNull, CKR_MECHANISM_INVALID},
        {Cls::kAES, CKM_SHA_1, kNull, CKR_MECHANISM_INVALID},
        // A key object of another family.
        {Cls::kDES, CKM_AES_ECB, kNull, CKR_MECHANISM_INVALID},
        {Cls::kAES, CKM_DES3_CBC, 8, CKR_MECHANISM_INVALID},
        {Cls::kRC2, CKM_RC4, kNull, CKR_MECHANISM_INVALID},
        {Cls::kRC4, CKM_RC2_ECB, 4, CKR_MECHANISM_INVALID},
    };
    std::vector<uint8_t> parameter(16, 0);
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "class " << static_cast<int>(c.cls) << ", mechanism 0x" << std::hex
                     << c.mechanism << std::dec << ", parameter " << c.paramLen);
        auto key = Make(c.cls);
        CSP_CK_MECHANISM mechanism{c.mechanism, c.paramLen == kNull ? nullptr : parameter.data(),
                                   c.paramLen == kNull ? 0u : static_cast<uint32_t>(c.paramLen)};
        EXPECT_EQ(CheckTransform(key.get(), RowOf(c.mechanism), &mechanism), c.expected);
        // A refused check transforms nothing, and an empty run is only the check.
        uint8_t block[16] = {0x5A};
        uint8_t out[16] = {0xA5};
        if (c.expected != CKR_OK) {
            EXPECT_EQ(RunTransform(key.get(), RowOf(c.mechanism), &mechanism,
                                   hc::CipherDirection::kEncrypt, block, out, 16),
                      c.expected);
        }
        EXPECT_EQ(out[0], 0xA5);
        EXPECT_EQ(RunTransform(key.get(), RowOf(c.mechanism), &mechanism,
                               hc::CipherDirection::kEncrypt, block, out, 0),
                  c.expected);
    }
}

// The CBC row hands the transform the IV inside the record's parameter copy and
// the transform chains it there: two runs over 8 and 16 bytes equal one over
// 24, and the RC2 IV is read after the 4-byte effective-bits word.
TEST(BlockDispatch, CbcRowsChainTheIvInsideTheParameter) {
    struct ChainCase {
        Cls cls;
        uint32_t mechanism;
        uint32_t keyLen;
        uint32_t paramLen;
    };
    const ChainCase cases[] = {{Cls::kDES, CKM_DES_CBC, 8, 8},
                               {Cls::kDES3, CKM_DES3_CBC, 24, 8},
                               {Cls::kRC2, CKM_RC2_CBC, 16, 12}};
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mechanism 0x" << std::hex << c.mechanism);
        std::vector<uint8_t> keyBytes(c.keyLen, 0x3C);
        std::vector<uint8_t> first(c.paramLen), second(c.paramLen);
        for (uint32_t i = 0; i < c.paramLen; ++i) first[i] = second[i] = static_cast<uint8_t>(i);
        if (c.cls == Cls::kRC2) first[0] = second[0] = 64, first[1] = second[1] = 0;  // bits
        CSP_CK_MECHANISM one{c.mechanism, first.data(), c.paramLen};
        CSP_CK_MECHANISM split{c.mechanism, second.data(), c.paramLen};
        auto key = Make(c.cls);
        ASSERT_EQ(key->InitMechanism(&one, c.keyLen, keyBytes.data()), CKR_OK);
        uint8_t data[24], whole[24], parts[24];
        for (int i = 0; i < 24; ++i) data[i] = static_cast<uint8_t>(7 * i + 1);
        const auto& row = RowOf(c.mechanism);
        const auto enc = hc::CipherDirection::kEncrypt;
        ASSERT_EQ(RunTransform(key.get(), row, &one, enc, data, whole, 24), CKR_OK);
        ASSERT_EQ(RunTransform(key.get(), row, &split, enc, data, parts, 8), CKR_OK);
        ASSERT_EQ(RunTransform(key.get(), row, &split, enc, data + 8, parts + 8, 16), CKR_OK);
        EXPECT_EQ(std::memcmp(whole, parts, 24), 0);
        // The chaining value is the last ciphertext block, in the IV's place.
        const uint32_t ivAt = c.paramLen - 8;
        EXPECT_EQ(std::memcmp(first.data() + ivAt, whole + 16, 8), 0);
        EXPECT_EQ(std::memcmp(first.data(), second.data(), c.paramLen), 0);
    }
}

}  // namespace
