// SPDX-License-Identifier: Apache-2.0
// hostcrypt rsa keygen | sign | verify | encrypt | decrypt | check | convert
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "hostcrypt/hostcrypt.h"
#include "progress.h"
#include "rsa_key_files.h"
#include "tool.h"

namespace {

using tool::rsa::KeyFormat;

const char kUsage[] =
    "usage: hostcrypt rsa keygen [--bits 1024|2048] [--format F] [--pub FILE] [--progress] OUT\n"
    "       hostcrypt rsa sign --key KEY [--mech M] [--in FILE] [--out FILE]\n"
    "       hostcrypt rsa verify --key KEY [--mech M] --sig FILE [--in FILE]\n"
    "       hostcrypt rsa encrypt --key KEY [--raw] [--in FILE] [--out FILE]\n"
    "       hostcrypt rsa decrypt --key KEY [--raw] [--in FILE] [--out FILE]\n"
    "       hostcrypt rsa check --key KEY\n"
    "       hostcrypt rsa convert --key KEY [--format F] OUT\n"
    "RSA with PKCS#1 v1.5 padding (or raw with --raw / --mech raw).\n"
    "KEY: a PEM or DER key (PKCS#1 or PKCS#8; a public key suffices for verify\n"
    "     and encrypt) or a raw 1860-byte key-pair record.\n"
    "F:   pem (PKCS#1, default), pkcs8, public (public key only), record.\n"
    "M:   sha256 (default), sha1, sha384, sha512, md5, md2 (in any case); pkcs\n"
    "     signs the input as it is, raw signs exactly k bytes.\n"
    "Limits (k: the modulus in bytes, 256 for 2048 bits): sign --mech pkcs and\n"
    "encrypt take at most k - 11 bytes, raw sign and encrypt --raw at most k;\n"
    "longer input is refused.  Keys are at most 2080 bits (the key-pair record);\n"
    "keygen makes 1024 or 2048.  The digest mechanisms stream input of any length.\n"
    "FILE '-' or no --in/--out is standard input/output; signatures and\n"
    "ciphertexts are raw bytes.  verify prints 'valid' and exits 0, or 'invalid'\n"
    "and exits 1.  check exits 0 when the two halves of the key belong together.\n"
    "Files that receive a private key are created readable by their owner only.\n"
    "--progress shows the time keygen has taken so far on a terminal.\n";

struct MechanismName {
    const char* name;
    uint32_t mechanism;
};
const MechanismName kMechanisms[] = {
    {"sha256", CKM_SHA256_RSA_PKCS}, {"sha1", CKM_SHA1_RSA_PKCS}, {"sha384", CKM_SHA384_RSA_PKCS},
    {"sha512", CKM_SHA512_RSA_PKCS}, {"md5", CKM_MD5_RSA_PKCS},   {"md2", CKM_MD2_RSA_PKCS},
    {"pkcs", CKM_RSA_PKCS},          {"raw", CKM_RSA_X_509}};

std::string Code(const char* what, CSP_RV rv) {
    return std::string(what) + " failed: " + tool::ResultName(rv);
}

// k: the bytes of the modulus without leading zero bytes.
uint32_t ModulusBytes(const CSP_RSA_KEY_PAIR& kp) {
    uint32_t len = kp.modulusLen > sizeof kp.modulus ? 0 : kp.modulusLen;
    const uint8_t* p = kp.modulus;
    while (len > 0 && *p == 0) {
        ++p;
        --len;
    }
    return len;
}

// The tool takes one block per call: PKCS#1 v1.5 holds at most k - 11 bytes,
// raw at most k.  (The library goes on to further blocks for longer input,
// which no other RSA implementation reads.)
bool CheckBlockInput(std::size_t inputLen, uint32_t k, bool raw, const char* what,
                     std::string& error) {
    const std::size_t most = raw ? k : (k > 11 ? k - 11 : 0);
    if (inputLen <= most) return true;
    error = std::string(what) + " takes at most " + (raw ? "k = " : "k - 11 = ") +
            std::to_string(most) + " bytes with this " + std::to_string(k * 8) +
            "-bit key; the input has " + std::to_string(inputLen);
    return false;
}

// Options: "--name value" pairs, flags, and positional words.
struct Args {
    std::map<std::string, std::string> values;
    std::vector<std::string> flags, positional;
    std::string Get(const std::string& name, const std::string& fallback = "") const {
        auto it = values.find(name);
        return it == values.end() ? fallback : it->second;
    }
    bool Has(const std::string& name) const { return values.count(name) != 0; }
    bool Flag(const std::string& name) const {
        for (const std::string& f : flags)
            if (f == name) return true;
        return false;
    }
};

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (n == name) return true;
    return false;
}

// One "--name" argument at argv[i]; a value option also takes argv[i + 1].
bool TakeOption(int argc, char** argv, int& i, const std::vector<std::string>& withValue,
                const std::vector<std::string>& flagNames, Args& args, std::string& error) {
    const std::string a = argv[i];
    const std::string name = a.substr(2);
    if (Contains(withValue, name)) {
        if (i + 1 >= argc) {
            error = a + " needs a value";
            return false;
        }
        args.values[name] = argv[++i];
        return true;
    }
    if (Contains(flagNames, name)) {
        args.flags.push_back(name);
        return true;
    }
    error = "unknown option " + a + " (see hostcrypt rsa --help)";
    return false;
}

bool ParseArgs(int argc, char** argv, const std::vector<std::string>& withValue,
               const std::vector<std::string>& flagNames, Args& args, std::string& error) {
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            if (!TakeOption(argc, argv, i, withValue, flagNames, args, error)) return false;
        } else {
            args.positional.push_back(a);
        }
    }
    return true;
}

// A record-holding handle for the library calls, deleted at scope end.
struct KeyHandle {
    CSP_HANDLE h = 0;
    ~KeyHandle() {
        if (h != 0) Ex_DelKey(h);
    }
};

bool OpenKey(const Args& args, bool needPrivate, CSP_RSA_KEY_PAIR& kp, KeyHandle& handle,
             uint32_t& modulusBytes, std::string& error) {
    if (!args.Has("key")) {
        error = "--key is required";
        return false;
    }
    bool isPrivate = false;
    if (!tool::rsa::LoadKey(args.Get("key"), kp, isPrivate, error)) return false;
    if (needPrivate && !isPrivate) {
        error = args.Get("key") + ": a private key is needed";
        return false;
    }
    modulusBytes = ModulusBytes(kp);
    const CSP_RV rv = Ex_SetKeyPair(&kp, &handle.h);
    if (rv != CKR_OK) {
        error = Code("loading the key", rv);
        return false;
    }
    return true;
}

int Keygen(const Args& args) {
    if (args.positional.size() != 1) return tool::Fail("keygen needs one output file");
    const int bits = std::atoi(args.Get("bits", "2048").c_str());
    KeyFormat format = KeyFormat::kPkcs1Pem;
    if (!tool::rsa::ParseKeyFormat(args.Get("format", "pem"), format))
        return tool::Fail("unknown key format '" + args.Get("format") + "'");
    CSP_RSA_KEY_PAIR kp;
    int32_t generated = 0;
    {
        const tool::WaitProgress progress(args.Flag("progress"),
                                          "rsa keygen: " + std::to_string(bits) + " bits");
        generated = Ex_GenRsaKeyPair(bits, &kp);
    }
    if (generated != 1) return tool::Fail("key generation failed (sizes: 1024, 2048)");
    std::string error;
    bool ok = tool::rsa::SaveKey(args.positional[0], kp, format, error);
    if (ok && args.Has("pub"))
        ok = tool::rsa::SaveKey(args.Get("pub"), kp, KeyFormat::kPublicPem, error);
    std::memset(&kp, 0, sizeof kp);
    return ok ? 0 : tool::Fail(error);
}

bool FindMechanism(const Args& args, uint32_t& mechanism, std::string& error) {
    const std::string name = tool::Lower(args.Get("mech", "sha256"));
    for (const MechanismName& m : kMechanisms)
        if (name == m.name) {
            mechanism = m.mechanism;
            return true;
        }
    error = "unknown mechanism '" + name + "'";
    return false;
}

bool IsDigestMechanism(uint32_t m) { return m != CKM_RSA_PKCS && m != CKM_RSA_X_509; }

int Sign(const Args& args) {
    std::string error;
    uint32_t mechanism = 0;
    CSP_RSA_KEY_PAIR kp;
    KeyHandle key;
    uint32_t k = 0;
    if (!FindMechanism(args, mechanism, error) || !OpenKey(args, true, kp, key, k, error))
        return tool::Fail(error);
    std::memset(&kp, 0, sizeof kp);
    CSP_CK_MECHANISM m{mechanism, nullptr, 0};
    CSP_RV rv = Ex_SignInit(&m, key.h);
    if (rv != CKR_OK) return tool::Fail(Code("starting the signature", rv));
    std::vector<uint8_t> sig(k == 0 ? 1 : k);
    uint32_t len = static_cast<uint32_t>(sig.size());
    const std::string in = args.Get("in", "-");
    if (IsDigestMechanism(mechanism)) {
        // Large inputs stream through the digest.
        if (!tool::StreamFile(
                in, 1 << 16,
                [&](const uint8_t* p, std::size_t n) {
                    rv = Ex_SignUpdate(key.h, p, static_cast<uint32_t>(n));
                    return rv == CKR_OK;
                },
                error))
            return tool::Fail(error);
        if (rv == CKR_OK) rv = Ex_SignFinal(key.h, sig.data(), &len);
    } else {
        std::vector<uint8_t> data;
        if (!tool::ReadFile(in, data, error)) return tool::Fail(error);
        if (data.empty()) return tool::Fail("nothing to sign");
        if (!CheckBlockInput(data.size(), k, mechanism == CKM_RSA_X_509,
                             mechanism == CKM_RSA_X_509 ? "sign --mech raw" : "sign --mech pkcs",
                             error))
            return tool::Fail(error);
        rv = Ex_Sign(key.h, data.data(), static_cast<uint32_t>(data.size()), sig.data(), &len);
    }
    if (rv != CKR_OK) return tool::Fail(Code("signing", rv));
    sig.resize(len);
    return tool::WriteFile(args.Get("out", "-"), sig, error) ? 0 : tool::Fail(error);
}

int Verify(const Args& args) {
    std::string error;
    uint32_t mechanism = 0;
    CSP_RSA_KEY_PAIR kp;
    KeyHandle key;
    if (!args.Has("sig")) return tool::Fail("--sig is required");
    uint32_t k = 0;
    if (!FindMechanism(args, mechanism, error) || !OpenKey(args, false, kp, key, k, error))
        return tool::Fail(error);
    std::vector<uint8_t> sig;
    if (!tool::ReadFile(args.Get("sig"), sig, error)) return tool::Fail(error);
    CSP_CK_MECHANISM m{mechanism, nullptr, 0};
    CSP_RV rv = Ex_VerifyInit(&m, key.h);
    if (rv != CKR_OK) return tool::Fail(Code("starting the verification", rv));
    const std::string in = args.Get("in", "-");
    const auto sigLen = static_cast<uint32_t>(sig.size());
    if (IsDigestMechanism(mechanism)) {
        if (!tool::StreamFile(
                in, 1 << 16,
                [&](const uint8_t* p, std::size_t n) {
                    rv = Ex_VerifyUpdate(key.h, p, static_cast<uint32_t>(n));
                    return rv == CKR_OK;
                },
                error))
            return tool::Fail(error);
        if (rv == CKR_OK) rv = Ex_VerifyFinal(key.h, sig.data(), sigLen);
    } else {
        std::vector<uint8_t> data;
        if (!tool::ReadFile(in, data, error)) return tool::Fail(error);
        if (data.empty()) return tool::Fail("nothing to verify");
        rv = Ex_Verify(key.h, data.data(), static_cast<uint32_t>(data.size()), sig.data(), sigLen);
    }
    if (rv == CKR_SIGNATURE_INVALID) {
        std::puts("invalid");
        return 1;
    }
    if (rv == CKR_KEY_HANDLE_INVALID)
        return tool::Fail("the signature has " + std::to_string(sig.size()) +
                          " bytes, not as many as the modulus (" + std::to_string(k) +
                          "): " + tool::ResultName(rv));
    if (rv != CKR_OK) return tool::Fail(Code("verification", rv));
    std::puts("valid");
    return 0;
}

int Crypt(const Args& args, bool encrypt) {
    std::string error;
    CSP_RSA_KEY_PAIR kp;
    KeyHandle key;
    uint32_t k = 0;
    if (!OpenKey(args, !encrypt, kp, key, k, error)) return tool::Fail(error);
    std::memset(&kp, 0, sizeof kp);
    std::vector<uint8_t> data;
    if (!tool::ReadFile(args.Get("in", "-"), data, error)) return tool::Fail(error);
    if (data.empty()) return tool::Fail("no input");
    if (encrypt && !CheckBlockInput(data.size(), k, args.Flag("raw"),
                                    args.Flag("raw") ? "encrypt --raw" : "encrypt", error))
        return tool::Fail(error);
    CSP_CK_MECHANISM m{static_cast<uint32_t>(args.Flag("raw") ? CKM_RSA_X_509 : CKM_RSA_PKCS),
                       nullptr, 0};
    CSP_RV rv = encrypt ? Ex_EncryptInit(&m, key.h) : Ex_DecryptInit(&m, key.h);
    if (rv != CKR_OK)
        return tool::Fail(
            Code(encrypt ? "starting the encryption" : "starting the decryption", rv));
    const auto inLen = static_cast<uint32_t>(data.size());
    uint32_t len = 0;
    rv = encrypt ? Ex_Encrypt(key.h, data.data(), inLen, nullptr, &len)
                 : Ex_Decrypt(key.h, data.data(), inLen, nullptr, &len);
    std::vector<uint8_t> out(len == 0 ? 1 : len);
    if (rv == CKR_OK)
        rv = encrypt ? Ex_Encrypt(key.h, data.data(), inLen, out.data(), &len)
                     : Ex_Decrypt(key.h, data.data(), inLen, out.data(), &len);
    if (rv != CKR_OK) return tool::Fail(Code(encrypt ? "encryption" : "decryption", rv));
    out.resize(len);
    const bool written = tool::WriteFile(args.Get("out", "-"), out, error);
    std::fill(out.begin(), out.end(), 0);
    return written ? 0 : tool::Fail(error);
}

int Check(const Args& args) {
    std::string error;
    CSP_RSA_KEY_PAIR kp;
    bool isPrivate = false;
    if (!args.Has("key")) return tool::Fail("--key is required");
    if (!tool::rsa::LoadKey(args.Get("key"), kp, isPrivate, error)) return tool::Fail(error);
    if (!isPrivate) return tool::Fail(args.Get("key") + ": a private key is needed");
    const int32_t ok = Ex_RsaCheckKeyPair(&kp);
    std::memset(&kp, 0, sizeof kp);
    if (ok != 1)
        return tool::Fail("the key pair does not check (sizes: multiples of 16 bits up to 2048)");
    std::puts("key pair OK");
    return 0;
}

int Convert(const Args& args) {
    if (args.positional.size() != 1) return tool::Fail("convert needs one output file");
    KeyFormat format = KeyFormat::kPkcs1Pem;
    if (!tool::rsa::ParseKeyFormat(args.Get("format", "pem"), format))
        return tool::Fail("unknown key format '" + args.Get("format") + "'");
    std::string error;
    CSP_RSA_KEY_PAIR kp;
    bool isPrivate = false;
    if (!args.Has("key")) return tool::Fail("--key is required");
    if (!tool::rsa::LoadKey(args.Get("key"), kp, isPrivate, error)) return tool::Fail(error);
    const bool ok = tool::rsa::SaveKey(args.positional[0], kp, format, error);
    std::memset(&kp, 0, sizeof kp);
    return ok ? 0 : tool::Fail(error);
}

int Run(int argc, char** argv) {
    if (tool::WantsHelp(argc, argv) || argc < 2) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 1 : 0;
    }
    const std::string sub = argv[1];
    Args args;
    std::string error;
    if (!ParseArgs(argc, argv, {"bits", "format", "pub", "key", "mech", "in", "out", "sig"},
                   {"raw", "progress"}, args, error))
        return tool::Fail(error);
    if (sub == "keygen") return Keygen(args);
    if (!args.positional.empty() && sub != "convert")
        return tool::Fail("unexpected argument '" + args.positional[0] + "'");
    if (sub == "sign") return Sign(args);
    if (sub == "verify") return Verify(args);
    if (sub == "encrypt") return Crypt(args, true);
    if (sub == "decrypt") return Crypt(args, false);
    if (sub == "check") return Check(args);
    if (sub == "convert") return Convert(args);
    return tool::Fail("unknown rsa command '" + sub + "' (see hostcrypt rsa --help)");
}

const tool::CommandRegistration kRsa({"rsa", "RSA keys, signatures and encryption", kUsage, Run});

}  // namespace
