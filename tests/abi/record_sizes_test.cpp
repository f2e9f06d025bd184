// SPDX-License-Identifier: Apache-2.0
// The boundary records as the library's own C++ sees them, beyond the sizes
// that the public headers' static assertions hold: the field places of the
// pointer records in the 32-bit build and the byte order of the key-pair lengths.
#include <gtest/gtest.h>

#include <cstddef>

#include "hostcrypt/hostcrypt.h"

namespace {

constexpr bool kNarrow = sizeof(void*) == 4;

TEST(AbiRecords, MechanismAndKeyValueFieldsInThe32BitLayout) {
    if (!kNarrow) GTEST_SKIP() << "the 12- and 8-byte layouts are those of the i386 build";
    EXPECT_EQ(offsetof(CSP_CK_MECHANISM, mechanism), 0u);
    EXPECT_EQ(offsetof(CSP_CK_MECHANISM, pParameter), 4u);
    EXPECT_EQ(offsetof(CSP_CK_MECHANISM, ulParameterLen), 8u);
    EXPECT_EQ(offsetof(CSP_KEY_VALUE, pValue), 0u);
    EXPECT_EQ(offsetof(CSP_KEY_VALUE, ulValueLen), 4u);
}

TEST(AbiRecords, KeyPairLengthsAreLittleEndian32BitFields) {
    // Callers fill the record byte by byte from the wire: a length written as
    // four little-endian bytes at its documented offset must read back as such.
    CSP_RSA_KEY_PAIR pair{};
    unsigned char* raw = reinterpret_cast<unsigned char*>(&pair);
    raw[0] = 0x00;
    raw[1] = 0x08;  // bits = 2048
    raw[264] = 0x00;
    raw[265] = 0x01;   // modulusLen = 256
    raw[1856] = 0x80;  // coefficientLen = 128
    EXPECT_EQ(pair.bits, 2048u);
    EXPECT_EQ(pair.modulusLen, 256u);
    EXPECT_EQ(pair.coefficientLen, 128u);
}

}  // namespace
