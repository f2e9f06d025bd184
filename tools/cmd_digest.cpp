// SPDX-License-Identifier: Apache-2.0
// hostcrypt digest ALG [FILE...]: prints digests like sha256sum.
#include <cstdio>
#include <cstring>
#include <string>

#include "digest_legacy.h"
#include "digest_sm3.h"
#include "hostcrypt/hostcrypt.h"
#include "tool.h"

namespace {

const char kUsage[] =
    "usage: hostcrypt digest [--progress] ALG [FILE...]\n"
    "Prints the digest of each FILE (standard input when none, or for '-') as\n"
    "'<hex>  <name>', the format of sha256sum.\n"
    "ALG: md2 md5 sha1 sha256 sha384 sha512 sm3 (in any case)\n"
    "SM3 takes at most 512 MiB (536870911 bytes) per file.\n"
    "--progress shows the bytes hashed so far on standard error (a terminal).\n";

struct Algorithm {
    const char* name;
    uint32_t mechanism;
};
const Algorithm kAlgorithms[] = {{"md2", CKM_MD2},       {"md5", CKM_MD5},
                                 {"sha1", CKM_SHA_1},    {"sha256", CKM_SHA256},
                                 {"sha384", CKM_SHA384}, {"sha512", CKM_SHA512}};

// Streams one file through Ex_DigestUpdate; large files never sit in memory.
bool DigestFile(uint32_t mechanism, const std::string& path, std::string& hex, std::string& error,
                tool::ByteProgress& progress) {
    CSP_CK_MECHANISM mech{mechanism, nullptr, 0};
    CSP_HANDLE h = 0;
    if (Ex_DigestInit(&mech, &h) != CKR_OK) {
        error = "cannot start the digest";
        return false;
    }
    CSP_RV rv = CKR_OK;
    const bool read = tool::StreamFile(
        path, 1 << 16,
        [&](const uint8_t* p, std::size_t n) {
            progress.Add(n);
            rv = Ex_DigestUpdate(h, p, static_cast<uint32_t>(n));
            return rv == CKR_OK;
        },
        error);
    uint8_t out[64];
    uint32_t len = sizeof out;
    if (read && rv == CKR_OK) rv = Ex_DigestFinal(h, out, &len);
    Ex_DestroyDigest(h);
    if (!read) return false;
    if (rv != CKR_OK) {
        error = "digest failed: " + tool::ResultName(rv);
        return false;
    }
    hex = tool::ToHex(out, len);
    return true;
}

int Run(int argc, char** argv) {
    if (tool::WantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::vector<std::string> words(argv + 1, argv + argc);
    bool showProgress = false;
    if (!words.empty() && words[0] == "--progress") {
        showProgress = true;
        words.erase(words.begin());
    }
    if (words.empty()) return tool::Fail("digest needs an algorithm (see hostcrypt digest --help)");
    const std::string alg = tool::Lower(words[0]);
    const Algorithm* chosen = nullptr;
    for (const Algorithm& a : kAlgorithms)
        if (alg == a.name) chosen = &a;
    const bool sm3 = alg == "sm3";
    // MD5 and SHA-1 go through the re-exported md5_* and sha1_* functions.
    const bool legacy = alg == "md5" || alg == "sha1";
    if (chosen == nullptr && !sm3) return tool::Fail("unknown digest algorithm '" + alg + "'");
    std::vector<std::string> files(words.begin() + 1, words.end());
    if (files.empty()) files.push_back("-");
    int status = 0;
    for (const std::string& f : files) {
        std::string hex, error;
        tool::ByteProgress progress(showProgress, alg + " " + f, tool::InputSize(f));
        const bool ok = sm3      ? tool::DigestSm3Stream(f, hex, error, progress)
                        : legacy ? tool::DigestLegacyStream(alg, f, hex, error, progress)
                                 : DigestFile(chosen->mechanism, f, hex, error, progress);
        progress.Done();
        if (!ok) {
            tool::Fail(error);
            status = 1;
            continue;
        }
        std::printf("%s  %s\n", hex.c_str(), f.c_str());
    }
    return status;
}

const tool::CommandRegistration kCommand({"digest", "print message digests of files", kUsage, Run});

}  // namespace
