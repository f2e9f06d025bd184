// hostcrypt enc / hostcrypt dec: symmetric encryption and decryption of a
// file or stdin through the library's update calls.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hostcrypt/hostcrypt.h"
#include "progress.h"
#include "tool.h"

namespace tool {
namespace {

struct CipherName {
    const char* name;
    uint32_t mechanism;
    uint32_t keyGen;
    uint32_t keyLen;  // 0: any length the cipher takes
    uint32_t ivLen;   // 0: no IV
};

const CipherName kCiphers[] = {
    {"aes-128-ecb", CKM_AES_ECB, CKM_AES_KEY_GEN, 16, 0},
    {"aes-192-ecb", CKM_AES_ECB, CKM_AES_KEY_GEN, 24, 0},
    {"aes-256-ecb", CKM_AES_ECB, CKM_AES_KEY_GEN, 32, 0},
    {"aes-128-cbc", CKM_AES_CBC, CKM_AES_KEY_GEN, 16, 16},
    {"aes-192-cbc", CKM_AES_CBC, CKM_AES_KEY_GEN, 24, 16},
    {"aes-256-cbc", CKM_AES_CBC, CKM_AES_KEY_GEN, 32, 16},
    {"aes-128-cbc-pad", CKM_AES_CBC_PAD, CKM_AES_KEY_GEN, 16, 16},
    {"aes-192-cbc-pad", CKM_AES_CBC_PAD, CKM_AES_KEY_GEN, 24, 16},
    {"aes-256-cbc-pad", CKM_AES_CBC_PAD, CKM_AES_KEY_GEN, 32, 16},
    {"des-ecb", CKM_DES_ECB, CKM_DES_KEY_GEN, 8, 0},
    {"des-cbc", CKM_DES_CBC, CKM_DES_KEY_GEN, 8, 8},
    {"des-cbc-pad", CKM_DES_CBC_PAD, CKM_DES_KEY_GEN, 8, 8},
    {"des3-ecb", CKM_DES3_ECB, CKM_DES3_KEY_GEN, 24, 0},
    {"des3-cbc", CKM_DES3_CBC, CKM_DES3_KEY_GEN, 24, 8},
    {"des3-cbc-pad", CKM_DES3_CBC_PAD, CKM_DES3_KEY_GEN, 24, 8},
    {"rc2-ecb", CKM_RC2_ECB, CKM_RC2_KEY_GEN, 0, 0},
    {"rc2-cbc", CKM_RC2_CBC, CKM_RC2_KEY_GEN, 0, 8},
    {"rc2-cbc-pad", CKM_RC2_CBC_PAD, CKM_RC2_KEY_GEN, 0, 8},
    {"rc4", CKM_RC4, CKM_RC4_KEY_GEN, 0, 0},
};

const char kEncUsage[] =
    "usage: hostcrypt enc -m CIPHER -k KEYHEX [-v IVHEX] [--bits N] [-i IN] [-o OUT] [--progress]\n"
    "       hostcrypt dec -m CIPHER -k KEYHEX [-v IVHEX] [--bits N] [-i IN] [-o OUT] [--progress]\n"
    "Encrypts (enc) or decrypts (dec) IN (default: stdin) to OUT (default:\n"
    "stdout), streaming through the library's update calls.\n"
    "  -m, --cipher CIPHER  aes-{128,192,256}-{ecb,cbc,cbc-pad}, des-{ecb,cbc,cbc-pad},\n"
    "                       des3-{ecb,cbc,cbc-pad}, rc2-{ecb,cbc,cbc-pad}, rc4\n"
    "  -k, --key KEYHEX     the key in hex (AES 16/24/32 bytes as named, DES 8,\n"
    "                       triple DES 24, RC2 1..128, RC4 1 or more)\n"
    "  -v, --iv IVHEX       the IV of the cbc ciphers (16 bytes AES, 8 otherwise)\n"
    "      --bits N         RC2 effective key bits (default: 8 x key length, at most 1024)\n"
    "  -i, --in FILE        input file, - for stdin\n"
    "  -o, --out FILE       output file, - for stdout\n"
    "      --progress       show the bytes done so far on standard error (a terminal)\n"
    "The ecb and cbc ciphers need input of whole blocks; the cbc-pad ciphers add\n"
    "and remove PKCS#7 padding.\n";

std::string ResultName(CSP_RV rv) {
    switch (rv) {
        case CKR_ARGUMENTS_BAD:
            return "bad arguments";
        case CKR_DATA_LEN_RANGE:
            return "input is not a whole number of blocks";
        case CKR_ENCRYPTED_DATA_LEN_RANGE:
            return "bad padding or incomplete last block";
        case CKR_KEY_SIZE_RANGE:
            return "key length does not suit the cipher";
        case CKR_MECHANISM_INVALID:
            return "mechanism refused";
        case CKR_MECHANISM_PARAM_INVALID:
            return "bad IV or RC2 parameter";
        case CKR_HOST_MEMORY:
            return "out of memory";
        default:
            break;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "result 0x%X", static_cast<unsigned>(rv));
    return buf;
}

struct Options {
    const CipherName* cipher = nullptr;
    std::vector<uint8_t> key, iv;
    bool haveIv = false;
    long bits = -1;
    std::string in = "-", out = "-";
    bool progress = false;
};

bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        std::string v;
        if (a == "-m" || a == "--cipher") {
            if (!value(v)) return false;
            for (const CipherName& c : kCiphers)
                if (v == c.name) o.cipher = &c;
            if (o.cipher == nullptr) {
                error = "unknown cipher '" + v + "'";
                return false;
            }
        } else if (a == "-k" || a == "--key") {
            if (!value(v)) return false;
            if (!ParseHex(v, o.key)) {
                error = "the key is not hex";
                return false;
            }
        } else if (a == "-v" || a == "--iv") {
            if (!value(v)) return false;
            if (!ParseHex(v, o.iv)) {
                error = "the IV is not hex";
                return false;
            }
            o.haveIv = true;
        } else if (a == "--bits") {
            if (!value(v)) return false;
            char* end = nullptr;
            errno = 0;
            o.bits = std::strtol(v.c_str(), &end, 10);
            if (errno != 0 || end == v.c_str() || *end != '\0' || o.bits < 1 || o.bits > 1024) {
                error = "--bits takes a number from 1 to 1024";
                return false;
            }
        } else if (a == "-i" || a == "--in") {
            if (!value(o.in)) return false;
        } else if (a == "-o" || a == "--out") {
            if (!value(o.out)) return false;
        } else if (a == "--progress") {
            o.progress = true;
        } else {
            error = "unknown argument '" + a + "'";
            return false;
        }
    }
    if (o.cipher == nullptr) {
        error = "no cipher given (-m)";
        return false;
    }
    if (o.key.empty()) {
        error = "no key given (-k)";
        return false;
    }
    if (o.cipher->keyLen != 0 && o.key.size() != o.cipher->keyLen) {
        error = std::string(o.cipher->name) + " takes a key of " +
                std::to_string(o.cipher->keyLen) + " bytes, not " + std::to_string(o.key.size());
        return false;
    }
    if (o.cipher->ivLen == 0 && o.haveIv) {
        error = std::string(o.cipher->name) + " takes no IV";
        return false;
    }
    if (o.cipher->ivLen != 0 && o.iv.size() != o.cipher->ivLen) {
        error = std::string(o.cipher->name) + " needs an IV of " + std::to_string(o.cipher->ivLen) +
                " bytes (-v)";
        return false;
    }
    if (o.bits >= 0 && o.cipher->keyGen != CKM_RC2_KEY_GEN) {
        error = "--bits is for the rc2 ciphers";
        return false;
    }
    return true;
}

// The mechanism parameter: the IV, or for RC2 the effective bits (and IV).
std::vector<uint8_t> Parameter(const Options& o) {
    if (o.cipher->keyGen != CKM_RC2_KEY_GEN) return o.iv;
    long bits = o.bits;
    if (bits < 0) bits = o.key.size() * 8 > 1024 ? 1024 : static_cast<long>(o.key.size() * 8);
    const uint32_t b = static_cast<uint32_t>(bits);
    std::vector<uint8_t> p(4);
    std::memcpy(p.data(), &b, 4);
    p.insert(p.end(), o.iv.begin(), o.iv.end());
    return p;
}

int Run(bool decrypt, int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        std::fputs(kEncUsage, stdout);
        return 0;
    }
    Options o;
    std::string error;
    if (!ParseOptions(argc, argv, o, error))
        return Fail(error + " (see hostcrypt " + argv[0] + " --help)");

    CSP_CK_MECHANISM gen{o.cipher->keyGen, nullptr, 0};
    CSP_HANDLE h = 0;
    CSP_RV rv = Ex_GenKey(&gen, &h, 0);
    if (rv != CKR_OK) return Fail("cannot create the key: " + ResultName(rv));
    struct KeyGuard {
        CSP_HANDLE h;
        ~KeyGuard() { Ex_DelKey(h); }
    } guard{h};
    CSP_KEY_VALUE kv{o.key.data(), static_cast<uint32_t>(o.key.size())};
    rv = Ex_SetKey(h, &kv);
    if (rv != CKR_OK) return Fail("cannot set the key: " + ResultName(rv));
    std::vector<uint8_t> param = Parameter(o);
    CSP_CK_MECHANISM m{o.cipher->mechanism, param.empty() ? nullptr : param.data(),
                       static_cast<uint32_t>(param.size())};
    rv = decrypt ? Ex_DecryptInit(&m, h) : Ex_EncryptInit(&m, h);
    if (rv != CKR_OK) return Fail(std::string("cannot start: ") + ResultName(rv));

    FILE* out = o.out == "-" ? stdout : std::fopen(o.out.c_str(), "wb");
    if (out == nullptr) return Fail(o.out + ": " + std::strerror(errno));
    bool writeOk = true;
    auto emit = [&](const uint8_t* p, uint32_t n) {
        if (n != 0 && std::fwrite(p, 1, n, out) != n) writeOk = false;
    };
    std::vector<uint8_t> buf;
    CSP_RV failure = CKR_OK;
    ByteProgress progress(o.progress, decrypt ? "dec" : "enc", InputSize(o.in));
    const bool readOk = StreamFile(
        o.in, 1 << 16,
        [&](const uint8_t* p, std::size_t n) {
            progress.Add(n);
            uint32_t len = 0;
            const uint32_t part = static_cast<uint32_t>(n);
            CSP_RV r = decrypt ? Ex_DecryptUpdate(h, p, part, nullptr, &len)
                               : Ex_EncryptUpdate(h, p, part, nullptr, &len);
            if (r == CKR_OK) {
                buf.resize(len);
                r = decrypt ? Ex_DecryptUpdate(h, p, part, buf.data(), &len)
                            : Ex_EncryptUpdate(h, p, part, buf.data(), &len);
            }
            if (r != CKR_OK) {
                failure = r;
                return false;
            }
            emit(buf.data(), len);
            return writeOk;
        },
        error);
    if (readOk && failure == CKR_OK && writeOk) {
        uint32_t len = 0;
        failure = decrypt ? Ex_DecryptFinal(h, nullptr, &len) : Ex_EncryptFinal(h, nullptr, &len);
        if (failure == CKR_OK) {
            buf.resize(len);
            failure = decrypt ? Ex_DecryptFinal(h, buf.data(), &len)
                              : Ex_EncryptFinal(h, buf.data(), &len);
            if (failure == CKR_OK) emit(buf.data(), len);
        }
    }
    progress.Done();
    const bool closed = out == stdout ? std::fflush(out) == 0 : std::fclose(out) == 0;
    if (!readOk) return Fail(error);
    if (failure != CKR_OK)
        return Fail(std::string(decrypt ? "decryption" : "encryption") +
                    " failed: " + ResultName(failure));
    if (!writeOk || !closed) return Fail(o.out + ": write error");
    return 0;
}

int RunEnc(int argc, char** argv) { return Run(false, argc, argv); }
int RunDec(int argc, char** argv) { return Run(true, argc, argv); }

const CommandRegistration kEnc({"enc", "encrypt a file with AES, DES, triple DES, RC2 or RC4",
                                kEncUsage, RunEnc});
const CommandRegistration kDec({"dec", "decrypt a file with AES, DES, triple DES, RC2 or RC4",
                                kEncUsage, RunDec});

}  // namespace
}  // namespace tool
