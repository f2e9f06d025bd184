// The boundary records as the library's own C++ sees them: sizes and field
// places that callers on the 32-bit platform rely on, printed for the log.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>

#include "hostcrypt/hostcrypt.h"

namespace {

constexpr bool kNarrow = sizeof(void*) == 4;

struct RecordSize {
    const char* name;
    size_t actual;
    size_t expected;
};

TEST(AbiRecords, SizesMatchTheBoundaryLayout) {
    const RecordSize records[] = {
        {"CSP_RSA_KEY_PAIR", sizeof(CSP_RSA_KEY_PAIR), 1860},
        {"CSP_CK_MECHANISM", sizeof(CSP_CK_MECHANISM), kNarrow ? 12u : 24u},
        {"CSP_KEY_VALUE", sizeof(CSP_KEY_VALUE), kNarrow ? 8u : 16u},
        {"CSP_RC2_CBC_PARAMS", sizeof(CSP_RC2_CBC_PARAMS), 12},
        {"CSP_RC2_PARAMS", sizeof(CSP_RC2_PARAMS), 4},
        {"CSP_HANDLE", sizeof(CSP_HANDLE), sizeof(void*)},
        {"CSP_RV", sizeof(CSP_RV), 4},
    };
    for (const RecordSize& r : records) {
        std::printf("sizeof(%s) = %zu (%s build)\n", r.name, r.actual,
                    kNarrow ? "32-bit" : "64-bit");
        EXPECT_EQ(r.actual, r.expected) << r.name;
    }
}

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
