// SPDX-License-Identifier: Apache-2.0
// The layouts of the records that cross the interface beyond those of
// record_sizes_test.cpp: the certificate records and the hash contexts.  The
// pointer-free ones have one size on every platform (also 64-bit Windows,
// where long is 32 bits); the ones with pointers have their documented 32-bit
// layout in the i386 and i686 (Windows) builds, which callers of the 32-bit
// DLL rely on field by field.
#include <gtest/gtest.h>

#include <cstddef>

#include "hostcrypt/hostcrypt.h"

namespace {

constexpr bool kNarrow = sizeof(void*) == 4;

struct Layout {
    const char* what;
    size_t actual;
    size_t expected;
};

void ExpectLayouts(const Layout* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(rows[i].actual, rows[i].expected) << rows[i].what;
}

TEST(AbiRecords, PointerFreeRecordsHaveOneSizeEverywhere) {
    const Layout rows[] = {
        {"sizeof(sm3_context)", sizeof(sm3_context), 104},
        {"sizeof(md5_context)", sizeof(md5_context), 216},
        {"sizeof(sha1_context)", sizeof(sha1_context), 220},
        {"sizeof(x509_time)", sizeof(x509_time), 24},
        {"offsetof(sm3_context, block)", offsetof(sm3_context, block), 32},
        {"offsetof(sm3_context, bit_count)", offsetof(sm3_context, bit_count), 96},
        {"offsetof(sm3_context, block_used)", offsetof(sm3_context, block_used), 100},
        {"offsetof(md5_context, buffer)", offsetof(md5_context, buffer), 24},
        {"offsetof(md5_context, ipad)", offsetof(md5_context, ipad), 88},
        {"offsetof(sha1_context, buffer)", offsetof(sha1_context, buffer), 28},
        {"offsetof(sha1_context, ipad)", offsetof(sha1_context, ipad), 92},
    };
    ExpectLayouts(rows, sizeof rows / sizeof rows[0]);
}

TEST(AbiRecords, CertificateRecordsInThe32BitLayout) {
    if (!kNarrow) GTEST_SKIP() << "the documented layouts with pointers are those of 32-bit builds";
    const Layout rows[] = {
        {"sizeof(x509_buf)", sizeof(x509_buf), 12},
        {"sizeof(x509_name)", sizeof(x509_name), 28},
        {"sizeof(mpi)", sizeof(mpi), 12},
        {"sizeof(rsa_context)", sizeof(rsa_context), 148},
        {"sizeof(x509_cert)", sizeof(x509_cert), 416},
        {"offsetof(x509_name, next)", offsetof(x509_name, next), 24},
        {"offsetof(rsa_context, N)", offsetof(rsa_context, N), 8},
        {"offsetof(rsa_context, padding)", offsetof(rsa_context, padding), 140},
        {"offsetof(x509_cert, tbs)", offsetof(x509_cert, tbs), 12},
        {"offsetof(x509_cert, version)", offsetof(x509_cert, version), 24},
        {"offsetof(x509_cert, serial)", offsetof(x509_cert, serial), 28},
        {"offsetof(x509_cert, issuer)", offsetof(x509_cert, issuer), 76},
        {"offsetof(x509_cert, subject)", offsetof(x509_cert, subject), 104},
        {"offsetof(x509_cert, valid_from)", offsetof(x509_cert, valid_from), 132},
        {"offsetof(x509_cert, valid_to)", offsetof(x509_cert, valid_to), 156},
        {"offsetof(x509_cert, pk_oid)", offsetof(x509_cert, pk_oid), 180},
        {"offsetof(x509_cert, rsa)", offsetof(x509_cert, rsa), 192},
        {"offsetof(x509_cert, issuer_id)", offsetof(x509_cert, issuer_id), 340},
        {"offsetof(x509_cert, ca_istrue)", offsetof(x509_cert, ca_istrue), 376},
        {"offsetof(x509_cert, sig_oid2)", offsetof(x509_cert, sig_oid2), 384},
        {"offsetof(x509_cert, sig_alg)", offsetof(x509_cert, sig_alg), 408},
        {"offsetof(x509_cert, next)", offsetof(x509_cert, next), 412},
    };
    ExpectLayouts(rows, sizeof rows / sizeof rows[0]);
}

}  // namespace
