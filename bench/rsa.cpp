// SPDX-License-Identifier: Apache-2.0
// RSA-2048 through hostcrypt beside the same work through OpenSSL's EVP
// interface, in one process.
//
// After the Google Benchmark runs (sign, verify and key generation), the
// binary prints a ratio table: for each operation, hostcrypt and its OpenSSL
// reference run alternately in short batches for a number of rounds (the order
// swapped every round), and the table shows the median time per call of each
// and the speed ratio reference time / hostcrypt time (1.0 = level, above 1 =
// hostcrypt faster).  Interleaving keeps a busy, shared machine from favouring
// either side.
//
// References: the handle-based calls (key loaded at Init) against EVP on a
// key made once; the single-call functions, which take the key as byte
// strings at every call, against EVP with the key imported from the same
// bytes (EVP_PKEY_fromdata) at every call.  One more row times the inversion
// mod n that fresh blinding takes (on a masked, public value) against OpenSSL's
// BN_mod_inverse on the same value.
//
// The table is headed by the processor features of the run and OpenSSL's
// view of them (processor_features.h), and by a probe of OpenSSL's
// two-at-once exponentiation: with AVX-512 IFMA it runs the two 1024-bit CRT
// halves of RSA-2048 in about the time of one.  OPENSSL_ia32cap=":~0xDC230000"
// masks that path for both sides of every ratio.
//   HC_BENCH_ROUNDS (default 15) sets the rounds of the ratio table.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hostcrypt/hostcrypt.h"
#include "processor_features.h"
#include "rsa/public_inverse.h"

namespace {

constexpr uint32_t kBits = 2048;
constexpr uint32_t kK = kBits / 8, kH = kBits / 16;
constexpr uint32_t kMessageLen = 100;  // a PKCS#1 v1.5 encryption payload

// An EVP_PKEY of the record's components (all eight for a private key).
EVP_PKEY* PkeyOf(const CSP_RSA_KEY_PAIR& kp, bool withPrivate) {
    const char* names[] = {OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,
                           OSSL_PKEY_PARAM_RSA_D,         OSSL_PKEY_PARAM_RSA_FACTOR1,
                           OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
                           OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
    const uint8_t* fields[] = {kp.modulus, kp.publicExponent, kp.privateExponent, kp.prime1,
                               kp.prime2,  kp.exponent1,      kp.exponent2,       kp.coefficient};
    const uint32_t lens[] = {kp.modulusLen,   kp.publicExponentLen, kp.privateExponentLen,
                             kp.prime1Len,    kp.prime2Len,         kp.exponent1Len,
                             kp.exponent2Len, kp.coefficientLen};
    const int count = withPrivate ? 8 : 2;
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    BIGNUM* bns[8] = {};
    for (int i = 0; i < count; ++i) {
        bns[i] = BN_bin2bn(fields[i], static_cast<int>(lens[i]), nullptr);
        OSSL_PARAM_BLD_push_BN(bld, names[i], bns[i]);
    }
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY* pkey = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY_fromdata_init(ctx);
    EVP_PKEY_fromdata(ctx, &pkey, withPrivate ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    for (BIGNUM* bn : bns) BN_clear_free(bn);
    return pkey;
}

// One EVP encryption or decryption with the given padding.
bool EvpCrypt(EVP_PKEY* pkey, bool encrypt, int padding, const uint8_t* in, std::size_t inLen,
              uint8_t* out, std::size_t* outLen) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey, nullptr);
    const bool ok = (encrypt ? EVP_PKEY_encrypt_init(ctx) : EVP_PKEY_decrypt_init(ctx)) == 1 &&
                    EVP_PKEY_CTX_set_rsa_padding(ctx, padding) == 1 &&
                    (encrypt ? EVP_PKEY_encrypt(ctx, out, outLen, in, inLen)
                             : EVP_PKEY_decrypt(ctx, out, outLen, in, inLen)) == 1;
    EVP_PKEY_CTX_free(ctx);
    return ok;
}

// A component right-aligned in `width` bytes, as the single calls take it.
std::vector<uint8_t> Widen(const uint8_t* field, uint32_t len, uint32_t width) {
    std::vector<uint8_t> out(width - len, 0);
    out.insert(out.end(), field, field + len);
    return out;
}

struct Fixture {
    CSP_RSA_KEY_PAIR kp{};
    CSP_HANDLE handle = 0;
    EVP_PKEY* pkey = nullptr;
    std::vector<uint8_t> data = std::vector<uint8_t>(1024, 0x5A);
    std::vector<uint8_t> message = std::vector<uint8_t>(kMessageLen, 0xA7);
    std::vector<uint8_t> signature = std::vector<uint8_t>(kK);
    std::vector<uint8_t> ciphertext = std::vector<uint8_t>(kK);
    std::vector<uint8_t> block = std::vector<uint8_t>(kK);  // 00 01 FF.. 00 message
    std::vector<uint8_t> n, e, d, p, q, dp, dq, qinv;

    Fixture() {
        Ex_GenRsaKeyPair(kBits, &kp);
        Ex_SetKeyPair(&kp, &handle);
        pkey = PkeyOf(kp, true);
        n = Widen(kp.modulus, kp.modulusLen, kK);
        e = Widen(kp.publicExponent, kp.publicExponentLen, 3);
        d = Widen(kp.privateExponent, kp.privateExponentLen, kK);
        p = Widen(kp.prime1, kp.prime1Len, kH);
        q = Widen(kp.prime2, kp.prime2Len, kH);
        dp = Widen(kp.exponent1, kp.exponent1Len, kH);
        dq = Widen(kp.exponent2, kp.exponent2Len, kH);
        qinv = Widen(kp.coefficient, kp.coefficientLen, kH);

        CSP_CK_MECHANISM m{CKM_SHA256_RSA_PKCS, nullptr, 0};
        uint32_t len = kK;
        Ex_SignInit(&m, handle);
        Ex_Sign(handle, data.data(), static_cast<uint32_t>(data.size()), signature.data(), &len);
        std::size_t outLen = kK;
        EvpCrypt(pkey, true, RSA_PKCS1_PADDING, message.data(), message.size(), ciphertext.data(),
                 &outLen);
        block[1] = 0x01;
        std::memset(block.data() + 2, 0xFF, kK - kMessageLen - 3);
        std::memcpy(block.data() + kK - kMessageLen, message.data(), kMessageLen);
    }
};

Fixture& F() {
    static Fixture* f = new Fixture;
    return *f;
}

// ------------------------------------------------------------ the operations

// The inverse mod n of the fixture's ciphertext (a public value below n).
bool HcPublicInverse() {
    Fixture& f = F();
    uint8_t inv[kK];
    return hc::rsa::PublicInverse(f.ciphertext.data(), f.n.data(), kK, inv) ==
           hc::rsa::InverseResult::kInverted;
}

bool BnModInverse() {
    Fixture& f = F();
    static BN_CTX* ctx = BN_CTX_new();
    static BIGNUM* n = BN_bin2bn(f.n.data(), kK, nullptr);
    static BIGNUM* x = BN_bin2bn(f.ciphertext.data(), kK, nullptr);
    BIGNUM* inv = BN_mod_inverse(nullptr, x, n, ctx);
    const bool ok = inv != nullptr;
    BN_free(inv);
    return ok;
}

bool HcSign() {
    Fixture& f = F();
    CSP_CK_MECHANISM m{CKM_SHA256_RSA_PKCS, nullptr, 0};
    uint8_t sig[kK];
    uint32_t len = kK;
    return Ex_SignInit(&m, f.handle) == CKR_OK &&
           Ex_Sign(f.handle, f.data.data(), static_cast<uint32_t>(f.data.size()), sig, &len) ==
               CKR_OK;
}

bool EvpSign() {
    Fixture& f = F();
    uint8_t sig[kK];
    std::size_t len = kK;
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    const bool ok =
        EVP_DigestSignInit_ex(md, nullptr, "SHA256", nullptr, nullptr, f.pkey, nullptr) == 1 &&
        EVP_DigestSign(md, sig, &len, f.data.data(), f.data.size()) == 1;
    EVP_MD_CTX_free(md);
    return ok;
}

bool HcVerify() {
    Fixture& f = F();
    CSP_CK_MECHANISM m{CKM_SHA256_RSA_PKCS, nullptr, 0};
    return Ex_VerifyInit(&m, f.handle) == CKR_OK &&
           Ex_Verify(f.handle, f.data.data(), static_cast<uint32_t>(f.data.size()),
                     f.signature.data(), kK) == CKR_OK;
}

bool EvpVerify() {
    Fixture& f = F();
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    const bool ok =
        EVP_DigestVerifyInit_ex(md, nullptr, "SHA256", nullptr, nullptr, f.pkey, nullptr) == 1 &&
        EVP_DigestVerify(md, f.signature.data(), kK, f.data.data(), f.data.size()) == 1;
    EVP_MD_CTX_free(md);
    return ok;
}

bool HcDecrypt() {
    Fixture& f = F();
    CSP_CK_MECHANISM m{CKM_RSA_PKCS, nullptr, 0};
    uint8_t out[kK];
    uint32_t len = kK;
    return Ex_DecryptInit(&m, f.handle) == CKR_OK &&
           Ex_Decrypt(f.handle, f.ciphertext.data(), kK, out, &len) == CKR_OK && len == kMessageLen;
}

bool EvpDecrypt() {
    Fixture& f = F();
    uint8_t out[kK];
    std::size_t len = kK;
    return EvpCrypt(f.pkey, false, RSA_PKCS1_PADDING, f.ciphertext.data(), kK, out, &len) &&
           len == kMessageLen;
}

bool HcRawPrivate() {
    Fixture& f = F();
    CSP_CK_MECHANISM m{CKM_RSA_X_509, nullptr, 0};
    uint8_t out[kK];
    uint32_t len = kK;
    return Ex_DecryptInit(&m, f.handle) == CKR_OK &&
           Ex_Decrypt(f.handle, f.ciphertext.data(), kK, out, &len) == CKR_OK;
}

bool EvpRawPrivate() {
    Fixture& f = F();
    uint8_t out[kK];
    std::size_t len = kK;
    return EvpCrypt(f.pkey, false, RSA_NO_PADDING, f.ciphertext.data(), kK, out, &len);
}

bool HcEncrypt() {
    Fixture& f = F();
    CSP_CK_MECHANISM m{CKM_RSA_PKCS, nullptr, 0};
    uint8_t out[kK];
    uint32_t len = kK;
    return Ex_EncryptInit(&m, f.handle) == CKR_OK &&
           Ex_Encrypt(f.handle, f.message.data(), kMessageLen, out, &len) == CKR_OK;
}

bool EvpEncrypt() {
    Fixture& f = F();
    uint8_t out[kK];
    std::size_t len = kK;
    return EvpCrypt(f.pkey, true, RSA_PKCS1_PADDING, f.message.data(), kMessageLen, out, &len);
}

// The single calls and their references with the key imported per call.
bool HcPubKeyEncry() {
    Fixture& f = F();
    uint8_t out[kK];
    uint32_t len = kK;
    return Ex_RsaPubKeyEncry(kBits, f.n.data(), f.e.data(), f.message.data(), kMessageLen, out,
                             &len) == 1;
}

bool EvpPublicEncryptFreshKey() {
    Fixture& f = F();
    EVP_PKEY* pkey = PkeyOf(f.kp, false);
    uint8_t out[kK];
    std::size_t len = kK;
    const bool ok =
        EvpCrypt(pkey, true, RSA_PKCS1_PADDING, f.message.data(), kMessageLen, out, &len);
    EVP_PKEY_free(pkey);
    return ok;
}

bool HcPriKeyEncry() {
    Fixture& f = F();
    uint8_t out[kK];
    uint32_t len = kK;
    return Ex_RsaPriKeyEncry(kBits, f.n.data(), f.d.data(), f.p.data(), f.q.data(), f.dp.data(),
                             f.dq.data(), f.qinv.data(), f.message.data(), kMessageLen, out,
                             &len) == 1;
}

bool HcPriKeyDecry() {
    Fixture& f = F();
    uint8_t out[kK];
    uint32_t len = kK;
    return Ex_RsaPriKeyDecry(kBits, f.n.data(), f.d.data(), f.p.data(), f.q.data(), f.dp.data(),
                             f.dq.data(), f.qinv.data(), f.ciphertext.data(), kK, out, &len) == 1 &&
           len == kMessageLen;
}

bool HcPriKeyDecryEx() {
    Fixture& f = F();
    uint8_t out[kK];
    uint32_t len = kK;
    return Ex_RsaPriKeyDecryEx(kBits, f.n.data(), f.d.data(), f.p.data(), f.q.data(), f.dp.data(),
                               f.dq.data(), f.qinv.data(), f.ciphertext.data(), kK, out, &len) == 1;
}

// A private-key EVP call on a key imported from the record for this call.
bool EvpPrivateFreshKey(int padding, const std::vector<uint8_t>& in) {
    Fixture& f = F();
    EVP_PKEY* pkey = PkeyOf(f.kp, true);
    uint8_t out[kK];
    std::size_t len = kK;
    const bool ok = EvpCrypt(pkey, false, padding, in.data(), in.size(), out, &len);
    EVP_PKEY_free(pkey);
    return ok;
}

bool EvpRawBlockFreshKey() { return EvpPrivateFreshKey(RSA_NO_PADDING, F().block); }
bool EvpDecryptFreshKey() { return EvpPrivateFreshKey(RSA_PKCS1_PADDING, F().ciphertext); }
bool EvpRawDecryptFreshKey() { return EvpPrivateFreshKey(RSA_NO_PADDING, F().ciphertext); }

// ------------------------------------------------------------ Google Benchmark

void Run(benchmark::State& state, bool (*op)()) {
    for (auto _ : state)
        if (!op()) state.SkipWithError("call failed");
}

void BM_GenKey_Rsa2048(benchmark::State& state) {
    CSP_CK_MECHANISM m{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
    for (auto _ : state) {
        CSP_HANDLE h = 0;
        if (Ex_GenKey(&m, &h, 2048) != CKR_OK) state.SkipWithError("Ex_GenKey failed");
        Ex_DelKey(h);
    }
}

BENCHMARK_CAPTURE(Run, Sign_Hostcrypt, &HcSign)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Run, Sign_OpenSslEvp, &EvpSign)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Run, Verify_Hostcrypt, &HcVerify)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Run, Verify_OpenSslEvp, &EvpVerify)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GenKey_Rsa2048)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

// ------------------------------------------------------------ the ratio table

struct Pair {
    const char* name;
    bool (*hostcrypt)();
    bool (*reference)();
    double goal;     // the speed ratio the project asks for
    double minimum;  // below this the row fails its goal
};

const Pair kPairs[] = {
    {"sign SHA256_RSA_PKCS, 1 KiB (Ex_SignInit + Ex_Sign)", &HcSign, &EvpSign, 1.0, 0.9},
    {"verify SHA256_RSA_PKCS, 1 KiB (Ex_VerifyInit + Ex_Verify)", &HcVerify, &EvpVerify, 1.0, 1.0},
    {"PKCS#1 decrypt (Ex_DecryptInit + Ex_Decrypt)", &HcDecrypt, &EvpDecrypt, 1.0, 0.9},
    {"raw private (CKM_RSA_X_509 Ex_DecryptInit + Ex_Decrypt)", &HcRawPrivate, &EvpRawPrivate, 1.0,
     0.9},
    {"PKCS#1 encrypt (Ex_EncryptInit + Ex_Encrypt)", &HcEncrypt, &EvpEncrypt, 1.0, 0.8},
    {"Ex_RsaPubKeyEncry (PKCS#1, key per call)", &HcPubKeyEncry, &EvpPublicEncryptFreshKey, 1.0,
     0.8},
    {"Ex_RsaPriKeyEncry (type-1 block, key per call)", &HcPriKeyEncry, &EvpRawBlockFreshKey, 1.2,
     1.0},
    {"Ex_RsaPriKeyDecry (PKCS#1, key per call)", &HcPriKeyDecry, &EvpDecryptFreshKey, 1.2, 1.0},
    {"Ex_RsaPriKeyDecryEx (raw, key per call)", &HcPriKeyDecryEx, &EvpRawDecryptFreshKey, 1.2, 1.0},
    // The same single call against EVP on a key made once: what a caller who
    // keeps an EVP_PKEY saves (the Montgomery set-up, the blinding and its
    // modular inverse), which a call that keeps nothing pays every time.
    {"Ex_RsaPriKeyDecry against EVP on a key made once", &HcPriKeyDecry, &EvpDecrypt, 0.5, 0.5},
    {"inverse mod n of a public value (blinding) vs BN_mod_inverse", &HcPublicInverse,
     &BnModInverse, 1.0, 1.0},
};

// Seconds per call of `op` over a batch of `calls`; negative when a call failed.
double TimeBatch(bool (*op)(), int calls) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        if (!op()) return -1;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count() / calls;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// OpenSSL's BN_mod_exp_mont_consttime_x2 on the fixture's primes against two
// BN_mod_exp_mont_consttime calls: about 2 where the IFMA path runs, about 1
// where it is absent or masked.
double X2SpeedUp() {
    const CSP_RSA_KEY_PAIR& kp = F().kp;
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* p = BN_bin2bn(kp.prime1, static_cast<int>(kp.prime1Len), nullptr);
    BIGNUM* q = BN_bin2bn(kp.prime2, static_cast<int>(kp.prime2Len), nullptr);
    BIGNUM* dp = BN_bin2bn(kp.exponent1, static_cast<int>(kp.exponent1Len), nullptr);
    BIGNUM* dq = BN_bin2bn(kp.exponent2, static_cast<int>(kp.exponent2Len), nullptr);
    BIGNUM *a = BN_new(), *b = BN_new(), *ra = BN_new(), *rb = BN_new();
    BN_MONT_CTX *mp = BN_MONT_CTX_new(), *mq = BN_MONT_CTX_new();
    BN_MONT_CTX_set(mp, p, ctx);
    BN_MONT_CTX_set(mq, q, ctx);
    BN_sub(a, p, BN_value_one());
    BN_sub(b, q, BN_value_one());
    auto time = [](const std::function<void()>& fn) {
        std::vector<double> t;
        for (int round = 0; round < 7; ++round) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 20; ++i) fn();
            t.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    };
    const double two = time([&] {
        BN_mod_exp_mont_consttime(ra, a, dp, p, ctx, mp);
        BN_mod_exp_mont_consttime(rb, b, dq, q, ctx, mq);
    });
    const double once =
        time([&] { BN_mod_exp_mont_consttime_x2(ra, a, dp, p, mp, rb, b, dq, q, mq, ctx); });
    for (BIGNUM* bn : {p, q, dp, dq, a, b, ra, rb}) BN_clear_free(bn);
    BN_MONT_CTX_free(mp);
    BN_MONT_CTX_free(mq);
    BN_CTX_free(ctx);
    return two / once;
}

void PrintRatioTable() {
    const char* env = std::getenv("HC_BENCH_ROUNDS");
    const int rounds = env != nullptr && std::atoi(env) > 0 ? std::atoi(env) : 15;
    std::printf("\nRSA-%u, hostcrypt against OpenSSL EVP, interleaved: median of %d rounds\n",
                kBits, rounds);
    std::printf("%s", hcbench::ProcessorSummary().c_str());
    std::printf("OpenSSL two-at-once CRT exponentiation: %.2fx the speed of two single ones\n",
                X2SpeedUp());
    std::printf("%-60s %12s %12s %7s %7s %7s\n", "operation", "hostcrypt us", "OpenSSL us", "ratio",
                "goal", "minimum");
    for (const Pair& pair : kPairs) {
        // About 20 ms per batch, from a first estimate.
        const double estimate = std::max(TimeBatch(pair.hostcrypt, 3), 1e-6);
        const int calls = std::max(1, static_cast<int>(0.02 / estimate));
        std::vector<double> hc, ref;
        bool failed = estimate < 0;
        for (int r = 0; r < rounds && !failed; ++r) {
            const bool hcFirst = r % 2 == 0;
            const double a = TimeBatch(hcFirst ? pair.hostcrypt : pair.reference, calls);
            const double b = TimeBatch(hcFirst ? pair.reference : pair.hostcrypt, calls);
            failed = a < 0 || b < 0;
            hc.push_back(hcFirst ? a : b);
            ref.push_back(hcFirst ? b : a);
        }
        if (failed) {
            std::printf("%-60s a call failed\n", pair.name);
            continue;
        }
        const double h = Median(hc), o = Median(ref);
        std::printf("%-60s %12.1f %12.1f %7.2f %7.2f %7.2f%s\n", pair.name, h * 1e6, o * 1e6, o / h,
                    pair.goal, pair.minimum, o / h < pair.minimum ? "  below minimum" : "");
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatioTable();
    return 0;
}
