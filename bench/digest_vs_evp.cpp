// SPDX-License-Identifier: Apache-2.0
// The digest rows of the speed table, each against OpenSSL's EVP interface on
// the same work in the same run (counter "ratio": hostcrypt's speed over
// EVP's): Ex_DigestUpdate of 64 KiB on a running handle against
// EVP_DigestUpdate on a running context; SHA-256 of 64 bytes with the handle
// made and destroyed per message (Ex_DigestInit + Ex_Digest + Ex_DestroyDigest)
// against EVP_MD_CTX_new + EVP_DigestInit_ex2 + Update + Final + free; and the
// re-exported md5_update / sha1_update on 64 KiB.
#include <vector>

#include "common/evp_reference.h"
#include "compare.h"
#include "hostcrypt/hostcrypt.h"

namespace {

constexpr std::size_t k64K = 64 * 1024;

const std::vector<uint8_t>& Data() {
    static const std::vector<uint8_t> data(k64K, 0x5A);
    return data;
}

void UpdateRow(benchmark::State& state, uint32_t mechanism, const char* evpName) {
    CSP_CK_MECHANISM m{mechanism, nullptr, 0};
    CSP_HANDLE h = 0;
    hcref::EvpDigest ref(evpName);
    if (Ex_DigestInit(&m, &h) != CKR_OK || !ref.ok()) {
        state.SkipWithError("digest unavailable");
        return;
    }
    bool failed = false;
    auto ours = [&] { failed |= Ex_DigestUpdate(h, Data().data(), k64K) != CKR_OK; };
    auto reference = [&] { failed |= !ref.Update(Data().data(), k64K); };
    hcbench::Compare(state, ours, reference, k64K);
    Ex_DestroyDigest(h);
    if (failed) state.SkipWithError("a call failed");
}

void BM_Sha256Update64K(benchmark::State& state) { UpdateRow(state, CKM_SHA256, "SHA256"); }
void BM_Sha1Update64K(benchmark::State& state) { UpdateRow(state, CKM_SHA_1, "SHA1"); }
void BM_Sha384Update64K(benchmark::State& state) { UpdateRow(state, CKM_SHA384, "SHA384"); }
void BM_Sha512Update64K(benchmark::State& state) { UpdateRow(state, CKM_SHA512, "SHA512"); }
void BM_Md5Update64K(benchmark::State& state) { UpdateRow(state, CKM_MD5, "MD5"); }

void BM_Sha256Of64BytesHandlePerMessage(benchmark::State& state) {
    CSP_CK_MECHANISM m{CKM_SHA256, nullptr, 0};
    hcref::EvpDigest ref("SHA256");
    bool failed = !ref.ok();
    uint8_t out[32];
    auto ours = [&] {
        CSP_HANDLE h = 0;
        uint32_t len = sizeof out;
        failed |= Ex_DigestInit(&m, &h) != CKR_OK ||
                  Ex_Digest(h, Data().data(), 64, out, &len) != CKR_OK ||
                  Ex_DestroyDigest(h) != CKR_OK;
        benchmark::DoNotOptimize(out);
    };
    auto reference = [&] {
        failed |= !hcref::OneShotDigest(ref.md(), Data().data(), 64, out);
        benchmark::DoNotOptimize(out);
    };
    hcbench::Compare(state, ours, reference, 0);
    if (failed) state.SkipWithError("a call failed");
}

void BM_Md5ExportUpdate64K(benchmark::State& state) {
    md5_context ctx;
    md5_starts(&ctx);
    hcref::EvpDigest ref("MD5");
    auto ours = [&] { md5_update(&ctx, Data().data(), static_cast<int32_t>(k64K)); };
    auto reference = [&] { ref.Update(Data().data(), k64K); };
    hcbench::Compare(state, ours, reference, k64K);
}

void BM_Sha1ExportUpdate64K(benchmark::State& state) {
    sha1_context ctx;
    sha1_starts(&ctx);
    hcref::EvpDigest ref("SHA1");
    auto ours = [&] { sha1_update(&ctx, Data().data(), static_cast<int32_t>(k64K)); };
    auto reference = [&] { ref.Update(Data().data(), k64K); };
    hcbench::Compare(state, ours, reference, k64K);
}

HC_COMPARE(BM_Sha256Update64K);
HC_COMPARE(BM_Sha1Update64K);
HC_COMPARE(BM_Sha384Update64K);
HC_COMPARE(BM_Sha512Update64K);
HC_COMPARE(BM_Md5Update64K);
HC_COMPARE(BM_Sha256Of64BytesHandlePerMessage);
HC_COMPARE(BM_Md5ExportUpdate64K);
HC_COMPARE(BM_Sha1ExportUpdate64K);

}  // namespace
