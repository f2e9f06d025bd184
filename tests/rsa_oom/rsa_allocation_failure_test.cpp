// SPDX-License-Identifier: Apache-2.0
// RSA private operations with one of OpenSSL's allocations failing: the N-th
// allocation of a sequence fails, for every N until the sequence runs through
// without reaching it.  Each failed run answers a failure code (never success
// over a failure, never CKR_KEY_SIZE_RANGE for lack of memory), and the next
// run with nothing failing gives the right answer on the same handle: no
// half-made blinding or key state survives a failure.
//
// The allocator is installed with CRYPTO_set_mem_functions before OpenSSL
// allocates anything, which is why these cases have a binary of their own.
#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "common/test_util.h"
#include "hostcrypt/hostcrypt.h"

namespace {

// Allocations left before the one that fails; negative: nothing fails.
long g_allocationsBeforeFailure = -1;
bool g_failed = false;

bool FailNow() {
    if (g_allocationsBeforeFailure < 0) return false;
    if (g_allocationsBeforeFailure-- == 0) {
        g_failed = true;
        return true;
    }
    return false;
}

void* Malloc(std::size_t n, const char*, int) { return FailNow() ? nullptr : std::malloc(n); }
void* Realloc(void* p, std::size_t n, const char*, int) {
    return FailNow() ? nullptr : std::realloc(p, n);
}
void Free(void* p, const char*, int) { std::free(p); }

const bool g_installed = CRYPTO_set_mem_functions(&Malloc, &Realloc, &Free) == 1;

struct Fixture {
    CSP_RSA_KEY_PAIR kp;
    hctest::Bytes message, signature, ciphertext, plaintext;
};

void Put(const hctest::Bytes& value, uint8_t* field, uint32_t* pLen) {
    std::memcpy(field, value.data(), value.size());
    *pLen = static_cast<uint32_t>(value.size());
}

Fixture Load() {
    Fixture f;
    std::memset(&f.kp, 0, sizeof f.kp);
    hctest::RunVectorFile("rsa/pkcs1_v15_openssl_1024.txt", [&](hctest::VectorCase& c) {
        const hctest::Bytes n = c.GetHex("N");
        f.kp.bits = static_cast<uint32_t>(n.size() * 8);
        Put(n, f.kp.modulus, &f.kp.modulusLen);
        Put(c.GetHex("E"), f.kp.publicExponent, &f.kp.publicExponentLen);
        Put(c.GetHex("D"), f.kp.privateExponent, &f.kp.privateExponentLen);
        Put(c.GetHex("P"), f.kp.prime1, &f.kp.prime1Len);
        Put(c.GetHex("Q"), f.kp.prime2, &f.kp.prime2Len);
        Put(c.GetHex("DP"), f.kp.exponent1, &f.kp.exponent1Len);
        Put(c.GetHex("DQ"), f.kp.exponent2, &f.kp.exponent2Len);
        Put(c.GetHex("QInv"), f.kp.coefficient, &f.kp.coefficientLen);
        c.Get("Mechanism");
        f.message = c.GetHex("Message");
        f.signature = c.GetHex("Signature");
        f.ciphertext = c.GetHex("Ciphertext");
        f.plaintext = c.GetHex("Plaintext");
    });
    return f;
}

CSP_RV SignInit(CSP_HANDLE h) {
    CSP_CK_MECHANISM m = {CKM_SHA256_RSA_PKCS, nullptr, 0};
    return Ex_SignInit(&m, h);
}

CSP_RV Sign(CSP_HANDLE h, const Fixture& f, hctest::Bytes& sig) {
    sig.assign(128, 0);
    uint32_t len = 128;
    return Ex_Sign(h, f.message.data(), static_cast<uint32_t>(f.message.size()), sig.data(), &len);
}

CSP_RV DecryptInit(CSP_HANDLE h) {
    CSP_CK_MECHANISM m = {CKM_RSA_PKCS, nullptr, 0};
    return Ex_DecryptInit(&m, h);
}

CSP_RV Decrypt(CSP_HANDLE h, const Fixture& f, hctest::Bytes& plain) {
    plain.assign(128, 0);
    uint32_t len = 128;
    const CSP_RV rv = Ex_Decrypt(h, f.ciphertext.data(), 128, plain.data(), &len);
    plain.resize(rv == CKR_OK ? len : 0);
    return rv;
}

// Runs `step` with the N-th allocation failing for N = 0, 1, ... until a run
// reaches no failure; `check` gets each result and whether a failure was hit.
void ForEveryFailingAllocation(const std::function<CSP_RV()>& step,
                               const std::function<void(CSP_RV, bool)>& check) {
    for (long n = 0; n < 100000; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        g_failed = false;
        g_allocationsBeforeFailure = n;
        const CSP_RV rv = step();
        g_allocationsBeforeFailure = -1;
        check(rv, g_failed);
        if (!g_failed) return;
    }
    FAIL() << "the sequence never ran through";
}

class RsaAllocationFailure : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!g_installed) GTEST_SKIP() << "OpenSSL allocated before the test allocator";
        f = Load();
        // OpenSSL's own once-only start-up (and hostcrypt's library context)
        // happen before anything fails: an allocation failing inside
        // OpenSSL's start-up breaks OpenSSL for the whole process, which is
        // not what these cases are about.
        CSP_HANDLE h = 0;
        ASSERT_EQ(Ex_SetKeyPair(&f.kp, &h), CKR_OK);
        hctest::Bytes out;
        ASSERT_EQ(SignInit(h), CKR_OK);
        ASSERT_EQ(Sign(h, f, out), CKR_OK);
        ASSERT_EQ(DecryptInit(h), CKR_OK);
        ASSERT_EQ(Decrypt(h, f, out), CKR_OK);
        Ex_DelKey(h);
    }
    Fixture f;
};

// The start of a signature or a decryption on a fresh handle: the key
// objects' numbers are allocated there.  Out of memory is CKR_HOST_MEMORY
// (not CKR_KEY_SIZE_RANGE, whichever half could not be held), and the next
// start works.
TEST_F(RsaAllocationFailure, StartsOnAFreshHandle) {
    struct Start {
        const char* name;
        CSP_RV (*init)(CSP_HANDLE);
        std::function<bool(CSP_HANDLE)> operationGivesTheAnswer;
    };
    const Start starts[] = {
        {"sign", &SignInit,
         [&](CSP_HANDLE h) {
             hctest::Bytes sig;
             return Sign(h, f, sig) == CKR_OK && sig == f.signature;
         }},
        {"decrypt", &DecryptInit,
         [&](CSP_HANDLE h) {
             hctest::Bytes plain;
             return Decrypt(h, f, plain) == CKR_OK && plain == f.plaintext;
         }},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        ForEveryFailingAllocation(
            [&] {
                CSP_HANDLE h = 0;
                EXPECT_EQ(Ex_SetKeyPair(&f.kp, &h), CKR_OK);
                const CSP_RV rv = start.init(h);
                g_allocationsBeforeFailure = -1;
                if (rv != CKR_OK) {
                    EXPECT_EQ(start.init(h), CKR_OK);
                }
                EXPECT_TRUE(start.operationGivesTheAnswer(h));
                Ex_DelKey(h);
                return rv;
            },
            [](CSP_RV rv, bool failed) {
                if (failed) {
                    EXPECT_TRUE(rv == CKR_OK || rv == CKR_HOST_MEMORY) << std::hex << rv;
                } else {
                    EXPECT_EQ(rv, CKR_OK);
                }
            });
    }
}

// A signature or a decryption on a fresh handle, the N-th allocation failing
// anywhere in its start or its operation (key numbers, Montgomery values,
// blinding): a failure code or the right answer, and afterwards the same
// handle works.
TEST_F(RsaAllocationFailure, PrivateOperationsRecoverOnTheSameHandle) {
    const auto expectFailureCode = [](CSP_RV rv, bool failed) {
        if (failed) {
            EXPECT_TRUE(rv == CKR_OK || rv == CKR_GENERAL_ERROR || rv == CKR_HOST_MEMORY)
                << std::hex << rv;
        } else {
            EXPECT_EQ(rv, CKR_OK);
        }
    };
    struct Operation {
        const char* name;
        std::function<CSP_RV(CSP_HANDLE)> run;  // start and operation, checked
    };
    const Operation operations[] = {
        {"sign",
         [&](CSP_HANDLE h) {
             CSP_RV rv = SignInit(h);
             hctest::Bytes sig;
             if (rv == CKR_OK) rv = Sign(h, f, sig);
             if (rv == CKR_OK) {
                 EXPECT_EQ(sig, f.signature);  // never a wrong signature
             }
             return rv;
         }},
        {"decrypt",
         [&](CSP_HANDLE h) {
             CSP_RV rv = DecryptInit(h);
             hctest::Bytes plain;
             if (rv == CKR_OK) rv = Decrypt(h, f, plain);
             if (rv == CKR_OK) {
                 EXPECT_EQ(plain, f.plaintext);
             }
             return rv;
         }},
    };
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.name);
        long failures = 0;
        ForEveryFailingAllocation(
            [&] {
                CSP_HANDLE h = 0;
                EXPECT_EQ(Ex_SetKeyPair(&f.kp, &h), CKR_OK);
                const CSP_RV rv = op.run(h);
                failures += g_failed ? 1 : 0;
                g_allocationsBeforeFailure = -1;
                EXPECT_EQ(op.run(h), CKR_OK) << "the handle did not recover";
                Ex_DelKey(h);
                return rv;
            },
            expectFailureCode);
        EXPECT_GT(failures, 10) << "too few allocations failed to tell anything";
    }
}

// The blinding values are drawn afresh after 32 uses: an allocation failing
// in the operations around that draw must not break the handle either.
TEST_F(RsaAllocationFailure, OperationsAcrossTheBlindingRefresh) {
    CSP_HANDLE h = 0;
    ASSERT_EQ(Ex_SetKeyPair(&f.kp, &h), CKR_OK);
    hctest::Bytes out;
    for (int use = 0; use < 40 && !HasFailure(); ++use) {
        SCOPED_TRACE("use " + std::to_string(use));
        ForEveryFailingAllocation(
            [&] {
                CSP_RV rv = DecryptInit(h);
                if (rv == CKR_OK) rv = Decrypt(h, f, out);
                if (rv == CKR_OK) {
                    EXPECT_EQ(out, f.plaintext);
                }
                return rv;
            },
            [](CSP_RV rv, bool failed) {
                if (!failed) {
                    EXPECT_EQ(rv, CKR_OK);
                }
            });
    }
    Ex_DelKey(h);
}

}  // namespace
