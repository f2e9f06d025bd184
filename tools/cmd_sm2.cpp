// hostcrypt sm2: key generation, signatures and encryption with SM2.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hostcrypt/hostcrypt.h"
#include "tool.h"

namespace tool {
namespace {

const char kUsage[] =
    "usage: hostcrypt sm2 keygen [--private FILE] [--public FILE]\n"
    "       hostcrypt sm2 sign    --key PRIVATE [--in FILE] [--out FILE]\n"
    "       hostcrypt sm2 verify  --key PUBLIC --sig SIGNATURE [--in FILE]\n"
    "       hostcrypt sm2 encrypt --key PUBLIC [--in FILE] [--out FILE]\n"
    "       hostcrypt sm2 decrypt --key PRIVATE [--in FILE] [--out FILE]\n"
    "\n"
    "SM2 on the recommended 256-bit curve, with the identity \"1234567812345678\".\n"
    "Keys and signatures are given as hex or as the name of a file holding\n"
    "them (hex text or raw bytes): a private key is 32 bytes, a public key\n"
    "64 bytes X || Y, a signature 64 bytes r || s.  Messages are read from\n"
    "FILE, or from standard input when --in is left out or is \"-\".\n"
    "\n"
    "  keygen   prints the private and the public key in hex, or writes\n"
    "           each as hex to the file given\n"
    "  sign     prints the signature in hex (or writes it to --out)\n"
    "  verify   prints \"valid\" and exits 0, or \"invalid\" and exits 1\n"
    "  encrypt  writes C1 || C2 || C3 (message + 97 bytes, at most 65535) raw\n"
    "           to --out, or as hex to standard output\n"
    "  decrypt  reads the ciphertext raw or as hex, writes the message raw to\n"
    "           --out or standard output; fails on a ciphertext that does not\n"
    "           check out\n";

struct Options {
    std::string key, sig, in = "-", out, privateOut, publicOut;
};

bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string* target = nullptr;
        if (arg == "--key")
            target = &o.key;
        else if (arg == "--sig")
            target = &o.sig;
        else if (arg == "--in")
            target = &o.in;
        else if (arg == "--out")
            target = &o.out;
        else if (arg == "--private")
            target = &o.privateOut;
        else if (arg == "--public")
            target = &o.publicOut;
        if (target == nullptr) {
            error = "unknown argument '" + arg + "' (see hostcrypt sm2 --help)";
            return false;
        }
        if (i + 1 >= argc) {
            error = arg + " needs a value";
            return false;
        }
        *target = argv[++i];
    }
    return true;
}

// A fixed-size value given as hex, or as a file holding hex or raw bytes.
bool LoadFixed(const std::string& what, const std::string& value, std::size_t size,
               std::vector<uint8_t>& out, std::string& error) {
    if (value.empty()) {
        error = what + " is missing";
        return false;
    }
    if (ParseHex(value, out) && out.size() == size) return true;
    std::vector<uint8_t> content;
    std::string readError;
    if (!ReadFile(value, content, readError)) {
        error = what + " is neither " + std::to_string(size) +
                " bytes of hex nor a readable file (" + readError + ")";
        return false;
    }
    if (content.size() == size) {
        out = content;
        return true;
    }
    if (ParseHex(std::string(content.begin(), content.end()), out) && out.size() == size)
        return true;
    error = what + " in " + value + " is not " + std::to_string(size) + " bytes";
    return false;
}

bool ReadMessage(const std::string& path, std::vector<uint8_t>& message, std::string& error) {
    if (!ReadFile(path, message, error)) return false;
    if (message.size() > 0xFFFF) {
        error = path + ": messages are at most 65535 bytes";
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

int Keygen(const Options& o) {
    std::vector<uint8_t> pub(SM2_PUBLIC_KEY_LENGTH), priv(SM2_PRIVATE_KEY_LENGTH);
    if (sm2GenerateKey(pub.data(), priv.data()) != 1) return Fail("key generation failed");
    if (o.privateOut.empty() && o.publicOut.empty()) {
        std::printf("private: %s\npublic:  %s\n", ToHex(priv).c_str(), ToHex(pub).c_str());
        return 0;
    }
    if (o.privateOut.empty())
        std::printf("private: %s\n", ToHex(priv).c_str());
    else if (Emit(priv, o.privateOut, false) != 0)
        return 1;
    if (o.publicOut.empty())
        std::printf("public:  %s\n", ToHex(pub).c_str());
    else if (Emit(pub, o.publicOut, false) != 0)
        return 1;
    return 0;
}

int Sign(const Options& o) {
    std::vector<uint8_t> key, message;
    std::string error;
    if (!LoadFixed("private key", o.key, SM2_PRIVATE_KEY_LENGTH, key, error) ||
        !ReadMessage(o.in, message, error))
        return Fail(error);
    std::vector<uint8_t> sig(SM2_SIGNATURE_LENGTH);
    uint16_t len = 0;
    if (sm2Sign(message.data(), static_cast<uint16_t>(message.size()), sig.data(), &len,
                key.data()) != 1)
        return Fail("signing failed (is the private key in [1, n - 2]?)");
    return Emit(sig, o.out, false);
}

int Verify(const Options& o) {
    std::vector<uint8_t> key, sig, message;
    std::string error;
    if (!LoadFixed("public key", o.key, SM2_PUBLIC_KEY_LENGTH, key, error) ||
        !LoadFixed("signature", o.sig, SM2_SIGNATURE_LENGTH, sig, error) ||
        !ReadMessage(o.in, message, error))
        return Fail(error);
    const bool valid = sm2Verify(sig.data(), SM2_SIGNATURE_LENGTH, message.data(),
                                 static_cast<uint16_t>(message.size()), key.data()) == 1;
    std::printf("%s\n", valid ? "valid" : "invalid");
    return valid ? 0 : 1;
}

int Encrypt(const Options& o) {
    std::vector<uint8_t> key, message;
    std::string error;
    if (!LoadFixed("public key", o.key, SM2_PUBLIC_KEY_LENGTH, key, error) ||
        !ReadMessage(o.in, message, error))
        return Fail(error);
    if (message.size() > SM2_MAX_PLAINTEXT_LENGTH)
        return Fail("messages to encrypt are at most " + std::to_string(SM2_MAX_PLAINTEXT_LENGTH) +
                    " bytes");
    std::vector<uint8_t> ct(message.size() + SM2_CIPHERTEXT_OVERHEAD);
    uint16_t len = 0;
    if (sm2PubKeyEncrypt(message.data(), static_cast<uint16_t>(message.size()), ct.data(), &len,
                         key.data()) != 1)
        return Fail("encryption failed (is the public key a point of the curve?)");
    return Emit(ct, o.out, true);
}

int Decrypt(const Options& o) {
    std::vector<uint8_t> key, input, ct;
    std::string error;
    if (!LoadFixed("private key", o.key, SM2_PRIVATE_KEY_LENGTH, key, error) ||
        !ReadFile(o.in, input, error))
        return Fail(error);
    // Hex text or raw bytes: a raw ciphertext made only of hex digits is
    // practically impossible (C1 alone is 65 random-looking bytes).
    if (!ParseHex(std::string(input.begin(), input.end()), ct)) ct = input;
    if (ct.size() < SM2_CIPHERTEXT_OVERHEAD || ct.size() > 0xFFFF)
        return Fail("a ciphertext is 97 to 65535 bytes; this one is " + std::to_string(ct.size()));
    std::vector<uint8_t> plain(ct.size() - SM2_CIPHERTEXT_OVERHEAD);
    uint16_t len = 0;
    if (sm2PriKeyDecrypt(ct.data(), static_cast<uint16_t>(ct.size()), plain.data(), &len,
                         key.data()) != 1)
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
