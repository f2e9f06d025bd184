// SPDX-License-Identifier: Apache-2.0
// Every allocation of each sequence fails once, in turn (the N-th for every
// N): the public calls answer success or their out-of-memory result, never
// crash, leave nothing behind, and the next unfailed run is right.  Reference
// values come from OpenSSL or from an unfailed run before the failures start;
// the sequences themselves allocate nothing, so that every counted allocation
// is the library's or its dependencies'.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstring>
#include <string>

#include "common/test_util.h"
#include "counting_allocator.h"
#include "hostcrypt/hostcrypt.h"

namespace {

using hctest::Bytes;

// A step's result: its success, or a documented failure for lack of memory.
bool Step(CSP_RV rv, CSP_RV success = CKR_OK) {
    if (rv == success) return true;
    EXPECT_TRUE(rv == CKR_HOST_MEMORY || rv == CKR_GENERAL_ERROR) << "result 0x" << std::hex << rv;
    return false;
}

Bytes OpenSslCipher(const char* name, const Bytes& key, const Bytes& iv, const Bytes& in) {
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(in.size() + 32);
    int n = 0, tail = 0;
    EXPECT_EQ(
        EVP_EncryptInit_ex(ctx, cipher, nullptr, key.data(), iv.empty() ? nullptr : iv.data()), 1);
    EXPECT_EQ(EVP_EncryptUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())), 1);
    EXPECT_EQ(EVP_EncryptFinal_ex(ctx, out.data() + n, &tail), 1);
    out.resize(static_cast<std::size_t>(n + tail));
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    return out;
}

Bytes OpenSslDigest(const char* name, const Bytes& in) {
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int n = 0;
    EXPECT_EQ(EVP_Digest(in.data(), in.size(), out.data(), &n, EVP_get_digestbyname(name), nullptr),
              1);
    out.resize(n);
    return out;
}

TEST(OutOfMemory, CipherSequence) {
    const Bytes key = hctest::PseudoRandom(16, 101), iv(16, 0x42);
    const Bytes data = hctest::PseudoRandom(45, 102);
    const Bytes want = OpenSslCipher("AES-128-CBC", key, iv, data);
    oomtest::ForEveryAllocation([&]() {
        CSP_HANDLE h = 0;
        CSP_CK_MECHANISM gen{CKM_AES_KEY_GEN, nullptr, 0};
        if (!Step(Ex_GenKey(&gen, &h, 0))) return false;
        uint8_t ivCopy[16];
        std::memcpy(ivCopy, iv.data(), 16);
        CSP_KEY_VALUE value{const_cast<uint8_t*>(key.data()), 16};
        CSP_CK_MECHANISM cbc{CKM_AES_CBC_PAD, ivCopy, 16};
        uint8_t out[64], plain[64];
        uint32_t first = 64, last = 0, plainLen = 64;
        bool ok = Step(Ex_SetKey(h, &value)) && Step(Ex_EncryptInit(&cbc, h)) &&
                  Step(Ex_EncryptUpdate(h, data.data(), 20, out, &first));
        last = 64 - first;
        ok = ok && Step(Ex_EncryptUpdate(h, data.data() + 20, 25, out + first, &last));
        uint32_t fin = 64 - first - last;
        ok = ok && Step(Ex_EncryptFinal(h, out + first + last, &fin));
        if (ok) {
            EXPECT_EQ(first + last + fin, want.size());
            EXPECT_EQ(std::memcmp(out, want.data(), want.size()), 0);
        }
        ok = ok && Step(Ex_DecryptInit(&cbc, h)) &&
             Step(Ex_Decrypt(h, want.data(), static_cast<uint32_t>(want.size()), plain, &plainLen));
        if (ok) {
            EXPECT_EQ(plainLen, data.size());
            EXPECT_EQ(std::memcmp(plain, data.data(), data.size()), 0);
        }
        EXPECT_EQ(Ex_DelKey(h), CKR_OK);
        return ok;
    });
}

TEST(OutOfMemory, DigestSequence) {
    const Bytes data = hctest::PseudoRandom(200, 103);
    const Bytes sha256 = OpenSslDigest("SHA256", data), sha512 = OpenSslDigest("SHA512", data);
    oomtest::ForEveryAllocation([&]() {
        CSP_HANDLE h = 0;
        CSP_CK_MECHANISM m{CKM_SHA256, nullptr, 0};
        if (!Step(Ex_DigestInit(&m, &h))) return false;
        uint8_t out[64];
        uint32_t len = 64;
        bool ok = Step(Ex_DigestUpdate(h, data.data(), 70)) &&
                  Step(Ex_DigestUpdate(h, data.data() + 70, 130)) &&
                  Step(Ex_DigestFinal(h, out, &len));
        if (ok) {
            EXPECT_EQ(len, 32u);
            EXPECT_EQ(std::memcmp(out, sha256.data(), 32), 0);
        }
        EXPECT_EQ(Ex_DestroyDigest(h), CKR_OK);
        if (!ok) return false;
        CSP_CK_MECHANISM m512{CKM_SHA512, nullptr, 0};
        if (!Step(Ex_DigestInit(&m512, &h))) return false;
        len = 64;
        ok = Step(Ex_Digest(h, data.data(), 200, out, &len));
        if (ok) {
            EXPECT_EQ(std::memcmp(out, sha512.data(), 64), 0);
        }
        EXPECT_EQ(Ex_DestroyDigest(h), CKR_OK);
        return ok;
    });
}

// A start that fails for lack of memory leaves the running encryption as it
// was: finished unfailed, it gives the bytes it gives without the start.  The
// starts: a cipher start (the parameter copy; with `newKeySize`, after the
// record's value became a 256-bit key, also the key object's contexts for
// it) and a signature start (the RSA key load, the copy and the digest object)
// on a record holding an AES key and a key pair.  `firstFailing` skips the
// allocations before it.
void FailedStartLeavesTheRunningEncryption(bool sign, uint64_t firstFailing = 1,
                                           bool newKeySize = false) {
    const Bytes key = hctest::PseudoRandom(16, 104), iv(16, 0x24), iv2(16, 0x25);
    const Bytes data = hctest::PseudoRandom(40, 105);
    const Bytes want = OpenSslCipher("AES-128-CBC", key, iv, data);
    CSP_HANDLE pairHandle = 0;
    CSP_CK_MECHANISM pairGen{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
    ASSERT_EQ(Ex_GenKey(&pairGen, &pairHandle, 1024), CKR_OK);
    CSP_RSA_KEY_PAIR kp{};
    ASSERT_EQ(Ex_GetKeyPair(pairHandle, &kp), CKR_OK);
    ASSERT_EQ(Ex_DelKey(pairHandle), CKR_OK);
    oomtest::ForEveryAllocation(
        [&]() {
            const uint64_t counted = oomtest::Disarm();  // the set-up does not fail
            CSP_HANDLE h = 0;
            CSP_CK_MECHANISM gen{CKM_AES_KEY_GEN, nullptr, 0};
            EXPECT_EQ(Ex_GenKey(&gen, &h, 0), CKR_OK);
            CSP_KEY_VALUE value{const_cast<uint8_t*>(key.data()), 16};
            EXPECT_EQ(Ex_SetKey(h, &value), CKR_OK);
            EXPECT_EQ(Ex_SetKeyPair(&kp, &h), CKR_OK);
            uint8_t ivCopy[16], iv2Copy[16], out[64];
            std::memcpy(ivCopy, iv.data(), 16);
            std::memcpy(iv2Copy, iv2.data(), 16);
            CSP_CK_MECHANISM cbc{CKM_AES_CBC_PAD, ivCopy, 16}, other{CKM_AES_CBC, iv2Copy, 16};
            CSP_CK_MECHANISM sha256{CKM_SHA256_RSA_PKCS, nullptr, 0};
            uint32_t first = 64;
            EXPECT_EQ(Ex_EncryptInit(&cbc, h), CKR_OK);
            EXPECT_EQ(Ex_EncryptUpdate(h, data.data(), 20, out, &first), CKR_OK);
            const Bytes longKey = hctest::PseudoRandom(32, 106);
            CSP_KEY_VALUE longValue{const_cast<uint8_t*>(longKey.data()), 32};
            if (newKeySize) {
                EXPECT_EQ(Ex_SetKey(h, &longValue), CKR_OK);
            }
            oomtest::Resume(counted);
            const CSP_RV rv = sign ? Ex_SignInit(&sha256, h) : Ex_EncryptInit(&other, h);
            const uint64_t afterStart = oomtest::Disarm();
            if (rv != CKR_OK) {
                EXPECT_EQ(rv, CKR_HOST_MEMORY);
                uint32_t second = 64 - first;
                EXPECT_EQ(Ex_EncryptUpdate(h, data.data() + 20, 20, out + first, &second), CKR_OK);
                uint32_t last = 64 - first - second;
                EXPECT_EQ(Ex_EncryptFinal(h, out + first + second, &last), CKR_OK);
                EXPECT_EQ(first + second + last, want.size());
                EXPECT_EQ(std::memcmp(out, want.data(), want.size()), 0);
            }
            EXPECT_EQ(Ex_DelKey(h), CKR_OK);
            oomtest::Resume(afterStart);
            return rv == CKR_OK;
        },
        firstFailing);
}

TEST(OutOfMemory, FailedCipherStartLeavesTheRunningEncryption) {
    FailedStartLeavesTheRunningEncryption(false);
}

TEST(OutOfMemory, FailedCipherStartWithANewKeySizeLeavesTheRunningEncryption) {
    FailedStartLeavesTheRunningEncryption(false, 1, true);
}

// The AES key schedule is made at an operation's first transform.  Whatever
// allocation fails, each call of an AES operation answers its success or
// CKR_HOST_MEMORY (record creation answers CKR_GENERAL_ERROR, as documented),
// and a call that failed left the operation as it was: repeated with the same
// arguments, it gives what it gives unfailed.
TEST(OutOfMemory, AesCallsAnswerHostMemoryAndCanBeRepeated) {
    const Bytes key = hctest::PseudoRandom(16, 107), iv(16, 0x5A);
    const Bytes data = hctest::PseudoRandom(45, 108);
    const Bytes want = OpenSslCipher("AES-128-CBC", key, iv, data);
    oomtest::ForEveryAllocation([&]() {
        CSP_HANDLE h = 0;
        CSP_CK_MECHANISM gen{CKM_AES_KEY_GEN, nullptr, 0};
        if (!Step(Ex_GenKey(&gen, &h, 0))) return false;
        bool unfailed = true;
        const auto call = [&](const char* name, auto&& f) {  // no std::function: it allocates
            CSP_RV rv = f();
            if (rv != CKR_OK) {
                unfailed = false;
                EXPECT_EQ(rv, CKR_HOST_MEMORY) << name;
                rv = f();
            }
            EXPECT_EQ(rv, CKR_OK) << name << ", repeated";
        };
        uint8_t ivCopy[16];
        std::memcpy(ivCopy, iv.data(), 16);
        CSP_KEY_VALUE value{const_cast<uint8_t*>(key.data()), 16};
        CSP_CK_MECHANISM cbc{CKM_AES_CBC_PAD, ivCopy, 16};
        uint8_t out[64], plain[64];
        uint32_t first = 64, second = 0, last = 0, plainFirst = 64, plainSecond = 0, plainLast = 0;
        call("Ex_SetKey", [&] { return Ex_SetKey(h, &value); });
        call("Ex_EncryptInit", [&] { return Ex_EncryptInit(&cbc, h); });
        call("Ex_EncryptUpdate", [&] { return Ex_EncryptUpdate(h, data.data(), 20, out, &first); });
        second = 64 - first;
        call("Ex_EncryptUpdate",
             [&] { return Ex_EncryptUpdate(h, data.data() + 20, 25, out + first, &second); });
        last = 64 - first - second;
        call("Ex_EncryptFinal", [&] { return Ex_EncryptFinal(h, out + first + second, &last); });
        EXPECT_EQ(first + second + last, want.size());
        EXPECT_EQ(std::memcmp(out, want.data(), want.size()), 0);
        call("Ex_DecryptInit", [&] { return Ex_DecryptInit(&cbc, h); });
        call("Ex_DecryptUpdate",
             [&] { return Ex_DecryptUpdate(h, want.data(), 33, plain, &plainFirst); });
        plainSecond = 64 - plainFirst;
        call("Ex_DecryptUpdate", [&] {
            return Ex_DecryptUpdate(h, want.data() + 33, static_cast<uint32_t>(want.size() - 33),
                                    plain + plainFirst, &plainSecond);
        });
        plainLast = 64 - plainFirst - plainSecond;
        call("Ex_DecryptFinal",
             [&] { return Ex_DecryptFinal(h, plain + plainFirst + plainSecond, &plainLast); });
        EXPECT_EQ(plainFirst + plainSecond + plainLast, data.size());
        EXPECT_EQ(std::memcmp(plain, data.data(), data.size()), 0);
        EXPECT_EQ(Ex_DelKey(h), CKR_OK);
        return unfailed;
    });
}

// Every allocation of a signature start, the RSA key load's included.
TEST(OutOfMemory, FailedSignatureStartLeavesTheRunningEncryption) {
    FailedStartLeavesTheRunningEncryption(true);
}

// The allocations of a signature start after its RSA key load (the mechanism
// copy, the digest object) fail in turn: the start answers CKR_HOST_MEMORY and
// the encryption goes on.  The load's share is counted on a record in the same
// state, with a mechanism that needs neither copy nor digest.
TEST(OutOfMemory, FailedSignatureStartAfterTheKeyLoadLeavesTheRunningEncryption) {
    CSP_HANDLE pairHandle = 0;
    CSP_CK_MECHANISM pairGen{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
    ASSERT_EQ(Ex_GenKey(&pairGen, &pairHandle, 1024), CKR_OK);
    CSP_RSA_KEY_PAIR kp{};
    ASSERT_EQ(Ex_GetKeyPair(pairHandle, &kp), CKR_OK);
    ASSERT_EQ(Ex_DelKey(pairHandle), CKR_OK);
    CSP_HANDLE h = 0;
    CSP_CK_MECHANISM gen{CKM_AES_KEY_GEN, nullptr, 0}, raw{CKM_RSA_X_509, nullptr, 0};
    ASSERT_EQ(Ex_GenKey(&gen, &h, 0), CKR_OK);
    ASSERT_EQ(Ex_SetKeyPair(&kp, &h), CKR_OK);
    const uint64_t load = oomtest::AllocationsOf([&] { EXPECT_EQ(Ex_SignInit(&raw, h), CKR_OK); });
    ASSERT_EQ(Ex_DelKey(h), CKR_OK);
    FailedStartLeavesTheRunningEncryption(true, load + 1);
}

// A key pair made once, unfailed, with a signature and a ciphertext of it.
struct RsaMaterial {
    CSP_RSA_KEY_PAIR kp{};
    Bytes data = hctest::Ascii("signed and encrypted under failing allocations");
    Bytes signature, ciphertext;
    RsaMaterial() {
        CSP_HANDLE h = 0;
        CSP_CK_MECHANISM pairGen{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
        EXPECT_EQ(Ex_GenKey(&pairGen, &h, 1024), CKR_OK);
        EXPECT_EQ(Ex_GetKeyPair(h, &kp), CKR_OK);
        CSP_CK_MECHANISM sha256{CKM_SHA256_RSA_PKCS, nullptr, 0}, pkcs{CKM_RSA_PKCS, nullptr, 0};
        signature.resize(128);
        ciphertext.resize(128);
        uint32_t len = 128;
        const auto n = static_cast<uint32_t>(data.size());
        EXPECT_EQ(Ex_SignInit(&sha256, h), CKR_OK);
        EXPECT_EQ(Ex_Sign(h, data.data(), n, signature.data(), &len), CKR_OK);
        len = 128;
        EXPECT_EQ(Ex_EncryptInit(&pkcs, h), CKR_OK);
        EXPECT_EQ(Ex_Encrypt(h, data.data(), n, ciphertext.data(), &len), CKR_OK);
        EXPECT_EQ(Ex_DelKey(h), CKR_OK);
    }
};

// The public-key operations: the pair stored on a new handle, a verification
// and an encryption (checked by decrypting it unfailed).
TEST(OutOfMemory, RsaPublicKeySequence) {
    const RsaMaterial m;
    const auto n = static_cast<uint32_t>(m.data.size());
    oomtest::ForEveryAllocation([&]() {
        CSP_HANDLE h = 0;
        if (!Step(Ex_SetKeyPair(&m.kp, &h))) return false;
        CSP_CK_MECHANISM sha256{CKM_SHA256_RSA_PKCS, nullptr, 0}, pkcs{CKM_RSA_PKCS, nullptr, 0};
        uint8_t ct[128];
        uint32_t ctLen = 128;
        bool ok = Step(Ex_VerifyInit(&sha256, h)) &&
                  Step(Ex_Verify(h, m.data.data(), n, m.signature.data(), 128));
        ok = ok && Step(Ex_EncryptInit(&pkcs, h)) &&
             Step(Ex_Encrypt(h, m.data.data(), n, ct, &ctLen));
        if (ok) {
            // Checked without failures: the round trip gives the data back.
            const uint64_t paused = oomtest::Disarm();
            uint8_t plain[128];
            uint32_t plainLen = 128;
            EXPECT_EQ(Ex_DecryptInit(&pkcs, h), CKR_OK);
            EXPECT_EQ(Ex_Decrypt(h, ct, ctLen, plain, &plainLen), CKR_OK);
            EXPECT_EQ(plainLen, n);
            EXPECT_EQ(std::memcmp(plain, m.data.data(), n), 0);
            oomtest::Resume(paused);
        }
        EXPECT_EQ(Ex_DelKey(h), CKR_OK);
        return ok;
    });
}

// The private-key operations: a failed allocation is answered as out of
// memory (not as a key that does not fit), and leaves no state behind that
// breaks the next unfailed run.
TEST(OutOfMemory, RsaPrivateKeySequence) {
    const RsaMaterial m;
    const auto n = static_cast<uint32_t>(m.data.size());
    oomtest::ForEveryAllocation([&]() {
        CSP_HANDLE h = 0;
        if (!Step(Ex_SetKeyPair(&m.kp, &h))) return false;
        CSP_CK_MECHANISM sha256{CKM_SHA256_RSA_PKCS, nullptr, 0}, pkcs{CKM_RSA_PKCS, nullptr, 0};
        uint8_t sig[128], plain[128];
        uint32_t sigLen = 128, plainLen = 128;
        bool ok = Step(Ex_SignInit(&sha256, h)) && Step(Ex_Sign(h, m.data.data(), n, sig, &sigLen));
        if (ok) {
            EXPECT_EQ(sigLen, 128u);
            EXPECT_EQ(std::memcmp(sig, m.signature.data(), 128),
                      0);  // PKCS#1 v1.5 is deterministic
        }
        ok = ok && Step(Ex_DecryptInit(&pkcs, h)) &&
             Step(Ex_Decrypt(h, m.ciphertext.data(), 128, plain, &plainLen));
        if (ok) {
            EXPECT_EQ(plainLen, n);
            EXPECT_EQ(std::memcmp(plain, m.data.data(), n), 0);
        }
        EXPECT_EQ(Ex_DelKey(h), CKR_OK);
        return ok;
    });
}

// The same private-key operations, all on one handle made before the
// failures start: after any failed private operation the next one starts
// from clean state, even though the key is unchanged.  Each run first uses
// another key on the handle, so that the key's state is built afresh (and
// fails in every place) in every run.
TEST(OutOfMemory, RsaPrivateKeyOperationsOnOneHandle) {
    const RsaMaterial m, other;
    const auto n = static_cast<uint32_t>(m.data.size());
    CSP_HANDLE h = 0;
    ASSERT_EQ(Ex_SetKeyPair(&m.kp, &h), CKR_OK);
    oomtest::ForEveryAllocation([&]() {
        const uint64_t counted = oomtest::Disarm();  // the other key's turn does not fail
        CSP_HANDLE same = h;
        EXPECT_EQ(Ex_SetKeyPair(&other.kp, &same), CKR_OK);
        CSP_CK_MECHANISM pkcs1{CKM_RSA_PKCS, nullptr, 0};
        uint8_t scratch[128];
        uint32_t scratchLen = 128;
        EXPECT_EQ(Ex_DecryptInit(&pkcs1, h), CKR_OK);
        EXPECT_EQ(Ex_Decrypt(h, other.ciphertext.data(), 128, scratch, &scratchLen), CKR_OK);
        oomtest::Resume(counted);
        if (!Step(Ex_SetKeyPair(&m.kp, &same))) return false;
        EXPECT_EQ(same, h);
        CSP_CK_MECHANISM sha256{CKM_SHA256_RSA_PKCS, nullptr, 0}, pkcs{CKM_RSA_PKCS, nullptr, 0};
        uint8_t sig[128], plain[128];
        uint32_t sigLen = 128, plainLen = 128;
        bool ok = Step(Ex_SignInit(&sha256, h)) && Step(Ex_Sign(h, m.data.data(), n, sig, &sigLen));
        if (ok) {
            EXPECT_EQ(sigLen, 128u);
            EXPECT_EQ(std::memcmp(sig, m.signature.data(), 128), 0);
        }
        ok = ok && Step(Ex_DecryptInit(&pkcs, h)) &&
             Step(Ex_Decrypt(h, m.ciphertext.data(), 128, plain, &plainLen));
        if (ok) {
            EXPECT_EQ(plainLen, n);
            EXPECT_EQ(std::memcmp(plain, m.data.data(), n), 0);
        }
        return ok;
    });
    EXPECT_EQ(Ex_DelKey(h), CKR_OK);
}

TEST(OutOfMemory, Sm2Sequence) {
    uint8_t pub[64], pri[32];
    ASSERT_EQ(sm2GenerateKey(pub, pri), 1);
    const Bytes message = hctest::Ascii("SM2 under failing allocations");
    const auto n = static_cast<uint16_t>(message.size());
    oomtest::ForEveryAllocation([&]() {
        uint8_t sig[64], ct[256], plain[256];
        uint16_t sigLen = 0, ctLen = 0, plainLen = 0;
        if (sm2Sign(message.data(), n, sig, &sigLen, pri) != 1) return false;
        EXPECT_EQ(sigLen, 64);
        if (sm2Verify(sig, 64, message.data(), n, pub) != 1) return false;
        if (sm2PubKeyEncrypt(message.data(), n, ct, &ctLen, pub) != 1) return false;
        EXPECT_EQ(ctLen, n + 97);
        if (sm2PriKeyDecrypt(ct, ctLen, plain, &plainLen, pri) != 1) return false;
        EXPECT_EQ(plainLen, n);
        EXPECT_EQ(std::memcmp(plain, message.data(), n), 0);
        return true;
    });
}

// A self-signed RSA certificate made with OpenSSL.
Bytes MakeCertificate() {
    EVP_PKEY* key = EVP_RSA_gen(1024);
    X509* x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 0x5A5A);
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    X509_gmtime_adj(X509_getm_notAfter(x), 86400);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("CN"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("oom test"), -1, -1, 0);
    X509_set_issuer_name(x, name);
    X509_set_pubkey(x, key);
    X509_sign(x, key, EVP_sha256());
    unsigned char* der = nullptr;
    const int len = i2d_X509(x, &der);
    Bytes out(der, der + (len > 0 ? len : 0));
    OPENSSL_free(der);
    X509_free(x);
    EVP_PKEY_free(key);
    return out;
}

std::string PemOf(const Bytes& der) {
    const unsigned char* p = der.data();
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, x);
    char* text = nullptr;
    const long len = BIO_get_mem_data(bio, &text);
    std::string out(text, static_cast<std::size_t>(len));
    BIO_free(bio);
    X509_free(x);
    return out;
}

bool AllZero(const x509_cert& record) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    bool zero = true;
    for (std::size_t i = 0; i < sizeof record; ++i) zero = zero && bytes[i] == 0;
    return zero;
}

// One DER certificate, then two PEM blocks appended to the chain.
TEST(OutOfMemory, X509Sequence) {
    const Bytes der = MakeCertificate();
    ASSERT_FALSE(der.empty());
    const std::string pem = PemOf(der) + PemOf(der);
    const auto derLen = static_cast<int32_t>(der.size());
    const auto pemLen = static_cast<int32_t>(pem.size());
    const auto* pemText = reinterpret_cast<const unsigned char*>(pem.data());
    oomtest::ForEveryAllocation([&]() -> bool {
        x509_cert chain{};
        int32_t rc = x509parse_crt(&chain, der.data(), derLen);
        bool ok = rc == 0;
        if (ok) {
            EXPECT_EQ(chain.version, 3);
            EXPECT_EQ(chain.rsa.len, 128);
            EXPECT_EQ(chain.raw.len, derLen);
            EXPECT_NE(chain.subject.next, nullptr);
            rc = x509parse_crt(&chain, pemText, pemLen);
            ok = rc == 0;
            if (ok && chain.next != nullptr && chain.next->next != nullptr) {
                EXPECT_EQ(chain.next->next->raw.len, derLen);
                EXPECT_EQ(chain.next->next->next, nullptr);
            } else if (ok) {
                ADD_FAILURE() << "the two PEM certificates are not in the chain";
            }
        } else {
            // A failed first parse leaves the record zero.
            EXPECT_TRUE(AllZero(chain));
        }
        if (!ok) {
            EXPECT_EQ(rc, 1) << "the out-of-memory result, not -0x" << std::hex << -rc;
        }
        hostcrypt_x509_free(&chain);
        return ok;
    });
}

}  // namespace
