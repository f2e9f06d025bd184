// SPDX-License-Identifier: Apache-2.0
// hostcrypt sm2: key generation, signatures and encryption with SM2, with
// keys, signatures and ciphertexts in the library's layouts or in the DER and
// PEM forms other tools exchange.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hostcrypt/hostcrypt.h"
#include "sm2_key_files.h"
#include "sm2_wire_formats.h"
#include "tool.h"

namespace tool {
namespace {

const char kUsage[] =
    "usage: hostcrypt sm2 keygen  [--format hex|pem] [--private FILE] [--public FILE]\n"
    "       hostcrypt sm2 sign    --key PRIVATE [--id ID] [--format hex|raw|der] [--in FILE]\n"
    "                             [--out FILE]\n"
    "       hostcrypt sm2 verify  --key PUBLIC [--id ID] --sig SIGNATURE [--in FILE]\n"
    "       hostcrypt sm2 encrypt --key PUBLIC [--format c1c2c3|der] [--in FILE] [--out FILE]\n"
    "       hostcrypt sm2 decrypt --key PRIVATE [--in FILE] [--out FILE]\n"
    "\n"
    "SM2 on the recommended 256-bit curve.  Signatures hash the signer's identity\n"
    "ID (text, at most 8191 bytes; default \"1234567812345678\") into Z, as\n"
    "OpenSSL's -pkeyopt distid:ID does.  Messages are read from FILE, or from\n"
    "standard input when --in is left out or is \"-\".\n"
    "\n"
    "Keys are given as hex or as the name of a file.  A private key file holds\n"
    "32 bytes (raw or hex), or PKCS#8 \"PRIVATE KEY\" or SEC 1 \"EC PRIVATE KEY\"\n"
    "as PEM or DER.  A public key file holds 64 bytes X || Y (raw or hex), a\n"
    "\"PUBLIC KEY\" (SubjectPublicKeyInfo) or an X.509 certificate as PEM or DER,\n"
    "or a private key file that carries its public key.  The curve must be SM2\n"
    "(OID 1.2.156.10197.1.301).\n"
    "\n"
    "  keygen   hex: prints the private and the public key in hex, or writes\n"
    "           each as hex to the file given; pem: PKCS#8 and PUBLIC KEY PEM;\n"
    "           the private key file is created readable by its owner only\n"
    "  sign     hex (default): the signature r || s in hex; raw: its 64 bytes;\n"
    "           der: DER SEQUENCE { r, s }; written to --out or standard output\n"
    "  verify   SIGNATURE is hex or a file, in any form sign writes (detected);\n"
    "           prints \"valid\" and exits 0, or \"invalid\" and exits 1\n"
    "  encrypt  c1c2c3 (default): C1 || C2 || C3, message + 97 bytes; der: GM/T\n"
    "           0009 SEQUENCE { x, y, hash, ciphertext }; written raw to --out,\n"
    "           or as hex to standard output\n"
    "  decrypt  reads the ciphertext raw or as hex, in either form (detected),\n"
    "           writes the message raw to --out or standard output; fails on a\n"
    "           ciphertext that does not check out\n"
    "\n"
    "Limits: sign and verify stream messages of any length up to what SM3\n"
    "counts (512 MiB less the 32 bytes of Z: 536870879 bytes).  encrypt takes\n"
    "at most 65438 bytes, since the ciphertext's length is 16 bits (65535);\n"
    "encrypt a symmetric key for longer data.\n";

const char kDefaultId[] = "1234567812345678";

struct Options {
    std::string key, sig, in = "-", out, privateOut, publicOut, format, id = kDefaultId;
};

bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
    struct Flag {
        const char* name;
        std::string Options::*field;
    };
    static const Flag kFlags[] = {
        {"--key", &Options::key},
        {"--sig", &Options::sig},
        {"--in", &Options::in},
        {"--out", &Options::out},
        {"--private", &Options::privateOut},
        {"--public", &Options::publicOut},
        {"--format", &Options::format},
        {"--id", &Options::id},
    };
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const Flag* flag = nullptr;
        for (const Flag& f : kFlags)
            if (arg == f.name) flag = &f;
        if (flag == nullptr) {
            error = "unknown argument '" + arg + "' (see hostcrypt sm2 --help)";
            return false;
        }
        if (i + 1 >= argc) {
            error = arg + " needs a value";
            return false;
        }
        o.*(flag->field) = argv[++i];
    }
    return true;
}

bool CheckFormat(const std::string& format, std::initializer_list<const char*> allowed,
                 std::string& error) {
    std::string names;
    for (const char* a : allowed) {
        if (format == a) return true;
        names += names.empty() ? a : std::string(", ") + a;
    }
    error = "unknown --format '" + format + "' (here: " + names + ")";
    return false;
}

// A signature given as hex on the command line, or a file holding it raw, as
// hex text or as DER.
bool LoadSignature(const std::string& value, uint8_t rs[64], std::string& error) {
    if (value.empty()) {
        error = "signature is missing";
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!ParseHex(value, bytes) || bytes.empty()) {
        std::string readError;
        if (!ReadFile(value, bytes, readError)) {
            error = "signature is neither hex nor a readable file (" + readError + ")";
            return false;
        }
        std::vector<uint8_t> decoded;
        if (bytes.size() != SM2_SIGNATURE_LENGTH &&
            ParseHex(std::string(bytes.begin(), bytes.end()), decoded) && !decoded.empty())
            bytes = decoded;
    }
    return sm2::SignatureFromBytes(bytes, rs, error);
}

// e = SM3(Z || M), Z over `id` and the public key, with the message streamed
// from `path`: no length limit but SM3's own.
bool MessageDigest(const std::string& path, const std::string& id, const uint8_t xy[64],
                   uint8_t e[SM3_DIGEST_LENGTH], std::string& error) {
    if (id.size() > 8191) {
        error = "--id has " + std::to_string(id.size()) +
                " bytes; an identity is at most 8191 (its bit length fills 16 bits)";
        return false;
    }
    sm3_context ctx;
    const auto* idBytes = reinterpret_cast<const uint8_t*>(id.data());
    CSP_RV rv =
        _sm3_digestinit(idBytes, static_cast<uint32_t>(id.size()), xy, 32, xy + 32, 32, &ctx);
    if (rv != CKR_OK) {
        error = "cannot start the digest: " + ResultName(rv);
        return false;
    }
    if (!StreamFile(
            path, 1 << 16,
            [&](const uint8_t* p, std::size_t n) {
                rv = _sm3_digestupdate(&ctx, p, static_cast<uint32_t>(n));
                return rv == CKR_OK;
            },
            error))
        return false;
    if (rv != CKR_OK) {
        error = path + ": longer than SM3 takes after Z (536870879 bytes)";
        return false;
    }
    int32_t len = SM3_DIGEST_LENGTH;
    rv = _sm3_digestfinal(&ctx, e, &len);
    if (rv != CKR_OK || len != SM3_DIGEST_LENGTH) {
        error = "the digest failed: " + ResultName(rv);
        return false;
    }
    return true;
}

// Hex with a newline to stdout, or raw to a file.
int Emit(const std::vector<uint8_t>& data, const std::string& outPath, bool rawToFile) {
    if (outPath.empty()) {
        std::printf("%s\n", ToHex(data).c_str());
        return 0;
    }
    std::string error;
    const std::string hex = ToHex(data) + "\n";
    const std::vector<uint8_t> bytes =
        rawToFile ? data : std::vector<uint8_t>(hex.begin(), hex.end());
    return WriteFile(outPath, bytes, error) ? 0 : Fail(error);
}

// `secret`: the file receives a private key and is created owner-only.
int EmitText(const std::string& text, const std::string& outPath, bool secret) {
    std::string error;
    const std::string path = outPath.empty() ? "-" : outPath;
    std::vector<uint8_t> bytes(text.begin(), text.end());
    const bool ok = secret ? WriteSecretFile(path, bytes, error) : WriteFile(path, bytes, error);
    std::fill(bytes.begin(), bytes.end(), 0);
    return ok ? 0 : Fail(error);
}

// Wipes the private key when the command ends.
struct PrivateKey {
    uint8_t d[SM2_PRIVATE_KEY_LENGTH] = {};
    ~PrivateKey() {
        volatile uint8_t* p = d;
        for (std::size_t i = 0; i < sizeof d; ++i) p[i] = 0;
    }
};

int Keygen(const Options& o) {
    const std::string format = o.format.empty() ? "hex" : o.format;
    std::string error;
    if (!CheckFormat(format, {"hex", "pem"}, error)) return Fail(error);
    uint8_t pub[SM2_PUBLIC_KEY_LENGTH];
    PrivateKey priv;
    if (sm2GenerateKey(pub, priv.d) != 1) return Fail("key generation failed");
    if (format == "pem") {
        std::string privatePem, publicPem;
        if (!sm2::PrivateKeyPem(priv.d, pub, privatePem) || !sm2::PublicKeyPem(pub, publicPem))
            return Fail("cannot encode the key pair");
        const bool apart = !o.privateOut.empty() || !o.publicOut.empty();
        int rc = apart && o.privateOut.empty() ? 0 : EmitText(privatePem, o.privateOut, true);
        if (rc == 0 && (!apart || !o.publicOut.empty()))
            rc = EmitText(publicPem, o.publicOut, false);
        volatile char* p = &privatePem[0];
        for (std::size_t i = 0; i < privatePem.size(); ++i) p[i] = 0;
        return rc;
    }
    const std::vector<uint8_t> privBytes(priv.d, priv.d + sizeof priv.d);
    const std::vector<uint8_t> pubBytes(pub, pub + sizeof pub);
    if (o.privateOut.empty() && o.publicOut.empty()) {
        std::printf("private: %s\npublic:  %s\n", ToHex(privBytes).c_str(),
                    ToHex(pubBytes).c_str());
        return 0;
    }
    if (o.privateOut.empty())
        std::printf("private: %s\n", ToHex(privBytes).c_str());
    else if (EmitText(ToHex(privBytes) + "\n", o.privateOut, true) != 0)
        return 1;
    if (o.publicOut.empty())
        std::printf("public:  %s\n", ToHex(pubBytes).c_str());
    else if (Emit(pubBytes, o.publicOut, false) != 0)
        return 1;
    return 0;
}

int Sign(const Options& o) {
    const std::string format = o.format.empty() ? "hex" : o.format;
    PrivateKey key;
    uint8_t pub[SM2_PUBLIC_KEY_LENGTH], e[SM3_DIGEST_LENGTH];
    std::string error;
    if (!CheckFormat(format, {"hex", "raw", "der"}, error) ||
        !sm2::LoadPrivateKey(o.key, key.d, error))
        return Fail(error);
    if (!sm2::PublicKeyOf(key.d, pub)) return Fail("the private key is not in [1, n - 2]");
    if (!MessageDigest(o.in, o.id, pub, e, error)) return Fail(error);
    std::vector<uint8_t> sig(SM2_SIGNATURE_LENGTH);
    uint16_t len = 0;
    if (sm2SignHashV(e, sig.data(), &len, key.d) != 1)
        return Fail("signing failed (is the private key in [1, n - 2]?)");
    if (format == "hex") return Emit(sig, o.out, false);
    if (format == "der") sig = sm2::SignatureToDer(sig.data());
    if (sig.empty()) return Fail("cannot encode the signature");
    return WriteFile(o.out.empty() ? "-" : o.out, sig, error) ? 0 : Fail(error);
}

int Verify(const Options& o) {
    uint8_t key[SM2_PUBLIC_KEY_LENGTH], sig[SM2_SIGNATURE_LENGTH], e[SM3_DIGEST_LENGTH];
    std::string error;
    if (!sm2::LoadPublicKey(o.key, key, error) || !LoadSignature(o.sig, sig, error) ||
        !MessageDigest(o.in, o.id, key, e, error))
        return Fail(error);
    const bool valid = sm2VerifyHashV(sig, SM2_SIGNATURE_LENGTH, e, key) == 1;
    std::printf("%s\n", valid ? "valid" : "invalid");
    return valid ? 0 : 1;
}

int Encrypt(const Options& o) {
    const std::string format = o.format.empty() ? "c1c2c3" : o.format;
    uint8_t key[SM2_PUBLIC_KEY_LENGTH];
    std::vector<uint8_t> message;
    std::string error;
    if (!CheckFormat(format, {"c1c2c3", "der"}, error) || !sm2::LoadPublicKey(o.key, key, error) ||
        !ReadFile(o.in, message, error))
        return Fail(error);
    if (message.size() > SM2_MAX_PLAINTEXT_LENGTH)
        return Fail("SM2 encryption takes at most " + std::to_string(SM2_MAX_PLAINTEXT_LENGTH) +
                    " bytes (the ciphertext's length is 16 bits); this message has " +
                    std::to_string(message.size()));
    std::vector<uint8_t> ct(message.size() + SM2_CIPHERTEXT_OVERHEAD);
    uint16_t len = 0;
    if (sm2PubKeyEncrypt(message.data(), static_cast<uint16_t>(message.size()), ct.data(), &len,
                         key) != 1)
        return Fail("encryption failed (is the public key a point of the curve?)");
    if (format == "der") ct = sm2::CiphertextToDer(ct);
    if (ct.empty()) return Fail("cannot encode the ciphertext");
    return Emit(ct, o.out, true);
}

int Decrypt(const Options& o) {
    PrivateKey key;
    std::vector<uint8_t> input, bytes, ct;
    std::string error;
    if (!sm2::LoadPrivateKey(o.key, key.d, error) || !ReadFile(o.in, input, error))
        return Fail(error);
    // Hex text or raw bytes: a raw ciphertext made only of hex digits is
    // practically impossible (C1 alone is 65 random-looking bytes).
    if (!ParseHex(std::string(input.begin(), input.end()), bytes)) bytes = input;
    if (!sm2::CiphertextFromBytes(bytes, ct, error)) return Fail(error);
    if (ct.size() > 0xFFFF)
        return Fail("a ciphertext is at most 65535 bytes; this one is " +
                    std::to_string(ct.size()));
    std::vector<uint8_t> plain(ct.size() - SM2_CIPHERTEXT_OVERHEAD);
    uint16_t len = 0;
    if (sm2PriKeyDecrypt(ct.data(), static_cast<uint16_t>(ct.size()), plain.data(), &len, key.d) !=
        1)
        return Fail("decryption failed: the ciphertext does not check out with this key");
    return WriteFile(o.out.empty() ? "-" : o.out, plain, error) ? 0 : Fail(error);
}

int Run(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2) return Fail("sm2 needs a subcommand: keygen, sign, verify, encrypt or decrypt");
    Options o;
    std::string error;
    if (!ParseOptions(argc, argv, o, error)) return Fail(error);
    const std::string sub = argv[1];
    if (sub == "keygen") return Keygen(o);
    if (sub == "sign") return Sign(o);
    if (sub == "verify") return Verify(o);
    if (sub == "encrypt") return Encrypt(o);
    if (sub == "decrypt") return Decrypt(o);
    return Fail("unknown sm2 subcommand '" + sub + "' (see hostcrypt sm2 --help)");
}

const CommandRegistration kSm2({"sm2", "SM2 key generation, signatures and encryption", kUsage,
                                Run});

}  // namespace
}  // namespace tool
