// SPDX-License-Identifier: Apache-2.0
// The symmetric rows of the speed table, each against OpenSSL's EVP interface
// on the same work in the same run (counter "ratio": hostcrypt's speed over
// EVP's).  64 KiB single part (Ex_EncryptInit / Ex_DecryptInit + one call,
// against an IV reset and one EVP_CipherUpdate), and 1 KiB messages with an
// operation start (and keying) per message against EVP_CipherInit_ex2 with the
// key and IV per message.  DES and triple DES run on mbed TLS: their rows show
// that it is the faster backend here.
#include <algorithm>
#include <vector>

#include "common/evp_reference.h"
#include "compare.h"
#include "hostcrypt/hostcrypt.h"

namespace {

struct Setup {
    std::vector<uint8_t> key, iv, in, out;
    CSP_HANDLE h = 0;
    Setup(uint32_t keyGen, std::size_t keyLen, std::size_t ivLen, std::size_t len)
        : key(keyLen, 0x3C), iv(ivLen, 0x5A), in(len), out(len + 32) {
        for (std::size_t i = 0; i < len; ++i) in[i] = static_cast<uint8_t>(i * 31 + 7);
        CSP_CK_MECHANISM gen{keyGen, nullptr, 0};
        Ex_GenKey(&gen, &h, 0);
        CSP_KEY_VALUE kv{key.data(), static_cast<uint32_t>(keyLen)};
        Ex_SetKey(h, &kv);
    }
    ~Setup() { Ex_DelKey(h); }
};

// One message per call on both sides: a start, then the whole message.
void Row(benchmark::State& state, uint32_t keyGen, std::size_t keyLen, uint32_t mechanism,
         std::size_t ivLen, const char* evpName, bool encrypt, std::size_t len, bool rekeyRef) {
    hcref::EnableLegacyCiphers();
    Setup s(keyGen, keyLen, ivLen, len);
    CSP_CK_MECHANISM m{mechanism, ivLen ? s.iv.data() : nullptr, static_cast<uint32_t>(ivLen)};
    hcref::EvpCipher ref(evpName, s.key.data(), ivLen ? s.iv.data() : nullptr, encrypt);
    if (!ref.ok()) {
        state.SkipWithError("EVP cipher unavailable");
        return;
    }
    auto init = encrypt ? Ex_EncryptInit : Ex_DecryptInit;
    auto once = encrypt ? Ex_Encrypt : Ex_Decrypt;
    bool failed = false;
    auto ours = [&] {
        uint32_t outLen = static_cast<uint32_t>(s.out.size());
        failed |= init(&m, s.h) != CKR_OK || once(s.h, s.in.data(), static_cast<uint32_t>(len),
                                                  s.out.data(), &outLen) != CKR_OK;
        benchmark::DoNotOptimize(s.out.data());
    };
    auto reference = [&] {
        failed |= !ref.Restart(rekeyRef ? s.key.data() : nullptr, ivLen ? s.iv.data() : nullptr) ||
                  !ref.Crypt(s.in.data(), s.out.data(), len);
        benchmark::DoNotOptimize(s.out.data());
    };
    hcbench::Compare(state, ours, reference, static_cast<int64_t>(len));
    if (failed) state.SkipWithError("a call failed");
}

constexpr std::size_t k64K = 64 * 1024;

void BM_Aes128CbcDecrypt64K(benchmark::State& state) {
    Row(state, CKM_AES_KEY_GEN, 16, CKM_AES_CBC, 16, "AES-128-CBC", false, k64K, false);
}
void BM_Aes128CbcEncrypt64K(benchmark::State& state) {
    Row(state, CKM_AES_KEY_GEN, 16, CKM_AES_CBC, 16, "AES-128-CBC", true, k64K, false);
}
void BM_Aes128CbcEncrypt1KStartPerMessage(benchmark::State& state) {
    Row(state, CKM_AES_KEY_GEN, 16, CKM_AES_CBC, 16, "AES-128-CBC", true, 1024, true);
}
void BM_Aes256EcbEncrypt64K(benchmark::State& state) {
    Row(state, CKM_AES_KEY_GEN, 32, CKM_AES_ECB, 0, "AES-256-ECB", true, k64K, false);
}
void BM_Rc4Encrypt64K(benchmark::State& state) {
    Row(state, CKM_RC4_KEY_GEN, 16, CKM_RC4, 0, "RC4", true, k64K, true);
}
void BM_DesCbcEncrypt64K(benchmark::State& state) {
    Row(state, CKM_DES_KEY_GEN, 8, CKM_DES_CBC, 8, "DES-CBC", true, k64K, false);
}
void BM_Des3CbcEncrypt64K(benchmark::State& state) {
    Row(state, CKM_DES3_KEY_GEN, 24, CKM_DES3_CBC, 8, "DES-EDE3-CBC", true, k64K, false);
}
void BM_Des3CbcDecrypt64K(benchmark::State& state) {
    Row(state, CKM_DES3_KEY_GEN, 24, CKM_DES3_CBC, 8, "DES-EDE3-CBC", false, k64K, false);
}

// RC2 keeps OpenSSL's low-level functions (EVP's RC2 needs the legacy
// provider); the row shows they are level with EVP's.
void BM_Rc2CbcEncrypt64K(benchmark::State& state) {
    hcref::EnableLegacyCiphers();
    Setup s(CKM_RC2_KEY_GEN, 16, 8, k64K);
    uint8_t param[12] = {128, 0, 0, 0};  // 128 effective bits (EVP's default for 16 bytes), IV
    std::copy(s.iv.begin(), s.iv.end(), param + 4);
    CSP_CK_MECHANISM m{CKM_RC2_CBC, param, sizeof param};
    hcref::EvpCipher ref("RC2-CBC", s.key.data(), s.iv.data(), true);
    if (!ref.ok()) {
        state.SkipWithError("EVP cipher unavailable");
        return;
    }
    bool failed = false;
    auto ours = [&] {
        uint32_t outLen = static_cast<uint32_t>(s.out.size());
        failed |= Ex_EncryptInit(&m, s.h) != CKR_OK ||
                  Ex_Encrypt(s.h, s.in.data(), k64K, s.out.data(), &outLen) != CKR_OK;
    };
    auto reference = [&] {
        failed |= !ref.Restart(nullptr, s.iv.data()) || !ref.Crypt(s.in.data(), s.out.data(), k64K);
    };
    hcbench::Compare(state, ours, reference, k64K);
    if (failed) state.SkipWithError("a call failed");
}

HC_COMPARE(BM_Aes128CbcDecrypt64K);
HC_COMPARE(BM_Aes128CbcEncrypt64K);
HC_COMPARE(BM_Aes128CbcEncrypt1KStartPerMessage);
HC_COMPARE(BM_Aes256EcbEncrypt64K);
HC_COMPARE(BM_Rc4Encrypt64K);
HC_COMPARE(BM_DesCbcEncrypt64K);
HC_COMPARE(BM_Des3CbcEncrypt64K);
HC_COMPARE(BM_Des3CbcDecrypt64K);
HC_COMPARE(BM_Rc2CbcEncrypt64K);

}  // namespace
