// SPDX-License-Identifier: Apache-2.0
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
    "                       des3-{ecb,cbc,cbc-pad}, rc2-{ecb,cbc,cbc-pad}, rc4 (in any case)\n"
    "  -k, --key KEYHEX     the key in hex (AES 16/24/32 bytes as named, DES 8,\n"
    "                       triple DES 24, RC2 1..128, RC4 1 or more)\n"
    "  -v, --iv IVHEX       the IV of the cbc ciphers (16 bytes AES, 8 otherwise)\n"
    "      --bits N         RC2 effective key bits (default: 8 x key length, at most 1024)\n"
    "  -i, --in FILE        input file, - for stdin\n"
    "  -o, --out FILE       output file, - for stdout\n"
    "      --progress       show the bytes done so far on standard error (a terminal)\n"
    "The ecb and cbc ciphers need input of whole blocks; the cbc-pad ciphers add\n"
    "and remove PKCS#7 padding.\n";

// The result's name, and what it means for a cipher run.
std::string CipherResultText(CSP_RV rv) {
    const char* meaning = nullptr;
    switch (rv) {
        case CKR_ARGUMENTS_BAD:
            meaning = "bad arguments";
            break;
        case CKR_DATA_LEN_RANGE:
            meaning = "input is not a whole number of blocks";
            break;
        case CKR_ENCRYPTED_DATA_LEN_RANGE:
            meaning = "bad padding or incomplete last block";
            break;
        case CKR_KEY_SIZE_RANGE:
            meaning = "key length does not suit the cipher";
            break;
        case CKR_MECHANISM_INVALID:
            meaning = "mechanism refused";
            break;
        case CKR_MECHANISM_PARAM_INVALID:
            meaning = "bad IV or RC2 parameter";
            break;
        case CKR_HOST_MEMORY:
            meaning = "out of memory";
            break;
        default:
            break;
    }
    return meaning == nullptr ? ResultName(rv) : ResultName(rv) + ": " + meaning;
}

struct Options {
    const CipherName* cipher = nullptr;
    std::vector<uint8_t> key, iv;
    bool haveIv = false;
    long bits = -1;
    std::string in = "-", out = "-";
    bool progress = false;
};

// The value `v` of option `a` (-m, -k, -v or --bits) into the options.
bool ApplyValue(const std::string& a, const std::string& v, Options& o, std::string& error) {
    if (a == "-m" || a == "--cipher") {
        for (const CipherName& c : kCiphers)
            if (Lower(v) == c.name) o.cipher = &c;
        if (o.cipher == nullptr) error = "unknown cipher '" + v + "'";
    } else if (a == "-k" || a == "--key") {
        if (!ParseHex(v, o.key)) error = "the key is not hex";
    } else if (a == "-v" || a == "--iv") {
        if (!ParseHex(v, o.iv)) error = "the IV is not hex";
        o.haveIv = true;
    } else {
        char* end = nullptr;
        errno = 0;
        o.bits = std::strtol(v.c_str(), &end, 10);
        if (errno != 0 || end == v.c_str() || *end != '\0' || o.bits < 1 || o.bits > 1024)
            error = "--bits takes a number from 1 to 1024";
    }
    return error.empty();
}

bool TakesValue(const std::string& a) {
    for (const char* name : {"-m", "--cipher", "-k", "--key", "-v", "--iv", "--bits"})
        if (a == name) return true;
    return false;
}

// One option at argv[i] (and its value at argv[i + 1]).
bool TakeOption(int argc, char** argv, int& i, Options& o, std::string& error) {
    const std::string a = argv[i];
    if (a == "--progress") {
        o.progress = true;
        return true;
    }
    const bool isIn = a == "-i" || a == "--in";
    const bool isOut = a == "-o" || a == "--out";
    if (!isIn && !isOut && !TakesValue(a)) {
        error = "unknown argument '" + a + "'";
        return false;
    }
    if (i + 1 >= argc) {
        error = a + " needs a value";
        return false;
    }
    const std::string v = argv[++i];
    if (isIn) o.in = v;
    if (isOut) o.out = v;
    return isIn || isOut || ApplyValue(a, v, o, error);
}

// The checks across options, once all are read.
bool CheckOptions(const Options& o, std::string& error) {
    if (o.cipher == nullptr) {
        error = "no cipher given (-m)";
    } else if (o.key.empty()) {
        error = "no key given (-k)";
    } else if (o.cipher->keyLen != 0 && o.key.size() != o.cipher->keyLen) {
        error = std::string(o.cipher->name) + " takes a key of " +
                std::to_string(o.cipher->keyLen) + " bytes, not " + std::to_string(o.key.size());
    } else if (o.cipher->ivLen == 0 && o.haveIv) {
        error = std::string(o.cipher->name) + " takes no IV";
    } else if (o.cipher->ivLen != 0 && o.iv.size() != o.cipher->ivLen) {
        error = std::string(o.cipher->name) + " needs an IV of " + std::to_string(o.cipher->ivLen) +
                " bytes (-v)";
    } else if (o.bits >= 0 && o.cipher->keyGen != CKM_RC2_KEY_GEN) {
        error = "--bits is for the rc2 ciphers";
    }
    return error.empty();
}

bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i)
        if (!TakeOption(argc, argv, i, o, error)) return false;
    return CheckOptions(o, error);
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

// The record that holds the key for the run; deleted at scope end.
struct KeyGuard {
    CSP_HANDLE h = 0;
    ~KeyGuard() {
        if (h != 0) Ex_DelKey(h);
    }
};

// Creates the key record, sets the key and starts the operation; "" or the error.
std::string Start(bool decrypt, const Options& o, KeyGuard& key) {
    CSP_CK_MECHANISM gen{o.cipher->keyGen, nullptr, 0};
    CSP_RV rv = Ex_GenKey(&gen, &key.h, 0);
    if (rv != CKR_OK) return "cannot create the key: " + CipherResultText(rv);
    std::vector<uint8_t> value = o.key;
    CSP_KEY_VALUE kv{value.data(), static_cast<uint32_t>(value.size())};
    rv = Ex_SetKey(key.h, &kv);
    if (rv != CKR_OK) return "cannot set the key: " + CipherResultText(rv);
    std::vector<uint8_t> param = Parameter(o);
    CSP_CK_MECHANISM m{o.cipher->mechanism, param.empty() ? nullptr : param.data(),
                       static_cast<uint32_t>(param.size())};
    rv = decrypt ? Ex_DecryptInit(&m, key.h) : Ex_EncryptInit(&m, key.h);
    if (rv != CKR_OK) return std::string("cannot start: ") + CipherResultText(rv);
    return "";
}

// One update call with its length query; the output lands in `buf`.
CSP_RV Update(bool decrypt, CSP_HANDLE h, const uint8_t* p, std::size_t n,
              std::vector<uint8_t>& buf) {
    uint32_t len = 0;
    const uint32_t part = static_cast<uint32_t>(n);
    CSP_RV rv = decrypt ? Ex_DecryptUpdate(h, p, part, nullptr, &len)
                        : Ex_EncryptUpdate(h, p, part, nullptr, &len);
    if (rv != CKR_OK) return rv;
    // Never an empty buffer: its null data() would make the call a second
    // length query, which succeeds where the real call fails.
    buf.resize(len == 0 ? 1 : len);
    rv = decrypt ? Ex_DecryptUpdate(h, p, part, buf.data(), &len)
                 : Ex_EncryptUpdate(h, p, part, buf.data(), &len);
    buf.resize(rv == CKR_OK ? len : 0);
    return rv;
}

// The final call with its length query; the output lands in `buf`.
CSP_RV Final(bool decrypt, CSP_HANDLE h, std::vector<uint8_t>& buf) {
    uint32_t len = 0;
    CSP_RV rv = decrypt ? Ex_DecryptFinal(h, nullptr, &len) : Ex_EncryptFinal(h, nullptr, &len);
    if (rv != CKR_OK) return rv;
    buf.resize(len == 0 ? 1 : len);  // (as in Update)
    rv = decrypt ? Ex_DecryptFinal(h, buf.data(), &len) : Ex_EncryptFinal(h, buf.data(), &len);
    buf.resize(rv == CKR_OK ? len : 0);
    return rv;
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
    KeyGuard key;
    error = Start(decrypt, o, key);
    if (!error.empty()) return Fail(error);

    FILE* out = o.out == "-" ? stdout : std::fopen(o.out.c_str(), "wb");
    if (out == nullptr) return Fail(o.out + ": " + std::strerror(errno));
    bool writeOk = true;
    auto emit = [&](const std::vector<uint8_t>& bytes) {
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
            writeOk = false;
    };
    std::vector<uint8_t> buf;
    CSP_RV failure = CKR_OK;
    ByteProgress progress(o.progress, decrypt ? "dec" : "enc", InputSize(o.in));
    const bool readOk = StreamFile(
        o.in, 1 << 16,
        [&](const uint8_t* p, std::size_t n) {
            progress.Add(n);
            failure = Update(decrypt, key.h, p, n, buf);
            if (failure == CKR_OK) emit(buf);
            return failure == CKR_OK && writeOk;
        },
        error);
    if (readOk && failure == CKR_OK && writeOk) {
        failure = Final(decrypt, key.h, buf);
        if (failure == CKR_OK) emit(buf);
    }
    progress.Done();
    const bool closed = out == stdout ? std::fflush(out) == 0 : std::fclose(out) == 0;
    if (!readOk) return Fail(error);
    if (failure != CKR_OK)
        return Fail(std::string(decrypt ? "decryption" : "encryption") +
                    " failed: " + CipherResultText(failure));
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
