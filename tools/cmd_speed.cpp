// SPDX-License-Identifier: Apache-2.0
// hostcrypt speed [ALG...]: how fast the library runs on this machine, per
// algorithm family, in the tables `openssl speed` prints: thousands of bytes
// per second for digests, ciphers and random bytes at six block sizes, and
// seconds per operation and operations per second for RSA and SM2.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "digest_sm3.h"
#include "hostcrypt/hostcrypt.h"
#include "progress.h"
#include "tool.h"

namespace tool {
namespace {

// Times library calls in a loop and prints the rates as tables. Run checks the arguments, counts
// the progress steps, then drives one SpeedRun through the selected block algorithms and after
// them the public-key ones; the tables are printed only once everything has been measured. The two
// algorithm lists hold factories rather than live objects, so keys and contexts are made just for
// what was selected. Measure is the one timing loop, fed with closures that return false on
// failure, and a single failure ends the command without any table.
const char kUsage[] =
    "usage: hostcrypt speed [--seconds S] [ALG...]\n"
    "Measures the library on this machine and prints the figures in the form\n"
    "of `openssl speed`: for digests, ciphers and random bytes the thousands of\n"
    "bytes processed per second at block sizes of 16 to 16384 bytes (one call\n"
    "per block); for RSA and SM2 the time per operation and the operations per\n"
    "second.  Each figure is measured for S seconds (default 0.3, from 0.01 to\n"
    "60; at least one operation), so the whole run takes about half a minute.\n"
    "A progress line goes to standard error when it is a terminal.\n"
    "\n"
    "ALG: a family - digest, cipher, rsa, sm2, rand - or one algorithm:\n"
    "  md2 md5 sha1 sha256 sha384 sha512 sm3\n"
    "  aes-128-cbc aes-192-cbc aes-256-cbc des-cbc des3-cbc rc2-cbc rc4\n"
    "  rsa1024 rsa2048 sm2 rand\n"
    "No ALG: everything.\n";

const uint32_t kBlockSizes[] = {16, 64, 256, 1024, 8192, 16384};
// Must equal the largest entry of kBlockSizes: it sizes the input SpeedRun hands out and the
// output buffer of the runners, and Process is told to use that many bytes.
constexpr uint32_t kLargestBlock = 16384;

using Clock = std::chrono::steady_clock;

// When ok is true, ops is at least 1 and seconds at least the budget, so callers may divide by
// either. When ok is false the two cover only the batches finished before the failure and are not
// used.
struct Measurement {
    uint64_t ops = 0;
    double seconds = 0;
    bool ok = true;
};

// Runs `op` until `budget` seconds have passed (at least once), in batches
// that grow so that reading the clock costs little against short operations.
Measurement Measure(double budget, const std::function<bool()>& op) {
    Measurement m;
    const Clock::time_point start = Clock::now();
    // Starting with one operation lets a slow one, such as RSA key generation, stop after a single
    // run if that already used up the budget.
    uint64_t batch = 1;
    for (;;) {
        for (uint64_t i = 0; i < batch; ++i) {
            // The first failure ends the measurement at once; operations already done in this
            // batch are not added to ops.
            if (!op()) {
                m.ok = false;
                return m;
            }
        }
        m.ops += batch;
        // The time is taken from the common start, not summed per batch, so the cost of the clock
        // readings is inside the figure.
        m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (m.seconds >= budget) return m;
        // Growth stops once 1/32 of the budget is gone, which keeps a batch short enough not to
        // overshoot by much. With a budget of 0.3 s the limit is about 9.4 ms: at 1 µs per
        // operation, 8191 operations have run after the batch of 4096, so it doubles to 8192;
        // after that one 16383 have run, and the batch stays at 8192, about 8 ms.
        if (m.seconds < budget / 32) batch *= 2;
    }
}

// ---------------------------------------------------------------- block algorithms

// One call per block: a digest of the block, the encryption of the block
// (the cipher keeps running from block to block, as in a stream), or that
// many random bytes.
class BlockRunner {
  public:
    // Virtual because Block deletes the runners through a pointer to this base.
    virtual ~BlockRunner() = default;
    virtual bool Process(const uint8_t* data, uint32_t len) = 0;

  protected:
    // Shared by the runners as a place for results nobody reads; the 64 bytes on top leave room
    // beyond the largest block.
    uint8_t out_[kLargestBlock + 64] = {};
};

// Holds one digest handle for its whole life and uses it for each block without a new
// Ex_DigestInit, so the set-up is not part of the figure.
class DigestRunner : public BlockRunner {
  public:
    explicit DigestRunner(uint32_t mechanism) {
        CSP_CK_MECHANISM m{mechanism, nullptr, 0};
        // A constructor cannot return a failure, so 0 marks it; Process then returns false and
        // Measure reports it.
        if (Ex_DigestInit(&m, &handle_) != CKR_OK) handle_ = 0;
    }
    ~DigestRunner() override {
        if (handle_ != 0) Ex_DestroyDigest(handle_);
    }
    bool Process(const uint8_t* data, uint32_t len) override {
        // Set afresh on each call, because the length is passed by pointer and must state the full
        // capacity going in.
        uint32_t outLen = sizeof out_;
        return handle_ != 0 && Ex_Digest(handle_, data, len, out_, &outLen) == CKR_OK;
    }

  private:
    CSP_HANDLE handle_ = 0;
};

class Sm3Runner : public BlockRunner {
  public:
    bool Process(const uint8_t* data, uint32_t len) override {
        // The context is started again before each block so that every digest stands alone instead
        // of continuing from the previous one. This small cost is timed along with the hash.
        StartPlainSm3(ctx_);
        int32_t outLen = 0;
        return _sm3_digest(&ctx_, data, len, out_, &outLen) == CKR_OK;
    }

  private:
    sm3_context ctx_{};
};

// Keeps one encryption running across all Process calls. The block sizes are multiples of 16, so
// each call feeds whole cipher blocks to the 8-byte and 16-byte ciphers alike.
class CipherRunner : public BlockRunner {
  public:
    CipherRunner(uint32_t keyGen, uint32_t mechanism, uint32_t keyLen, uint32_t ivLen) {
        CSP_CK_MECHANISM gen{keyGen, nullptr, 0};
        // Generation is used to obtain a key handle; Ex_SetKey below then puts a fixed value of
        // keyLen bytes under it.
        if (Ex_GenKey(&gen, &handle_, 0) != CKR_OK) {
            handle_ = 0;
            return;
        }
        std::vector<uint8_t> key(keyLen, 0x5A);
        CSP_KEY_VALUE value{key.data(), keyLen};
        std::vector<uint8_t> param(ivLen, 0xA5);
        if (keyGen == CKM_RC2_KEY_GEN) {
            // RC2's parameter: the effective key bits (32-bit), then the IV.
            const uint32_t bits = 8 * keyLen;
            param.insert(param.begin(), reinterpret_cast<const uint8_t*>(&bits),
                         reinterpret_cast<const uint8_t*>(&bits) + 4);
        }
        // RC4 is listed with an IV length of 0, which leaves param empty; it then gets a null
        // pointer and length 0.
        CSP_CK_MECHANISM m{mechanism, param.empty() ? nullptr : param.data(),
                           static_cast<uint32_t>(param.size())};
        // Order matters: the key value has to be in place before encryption is started with it. A
        // failure of either leaves started_ false, while handle_ still has to be deleted.
        started_ = Ex_SetKey(handle_, &value) == CKR_OK && Ex_EncryptInit(&m, handle_) == CKR_OK;
    }
    ~CipherRunner() override {
        if (handle_ == 0) return;
        uint32_t len = sizeof out_;
        // Ends the running encryption before its key is deleted. The result is ignored, as the
        // output is of no use and a destructor has nobody to tell.
        if (started_) Ex_EncryptFinal(handle_, out_, &len);
        Ex_DelKey(handle_);
    }
    bool Process(const uint8_t* data, uint32_t len) override {
        uint32_t outLen = sizeof out_;
        return started_ && Ex_EncryptUpdate(handle_, data, len, out_, &outLen) == CKR_OK;
    }

  private:
    CSP_HANDLE handle_ = 0;
    bool started_ = false;
};

class RandomRunner : public BlockRunner {
  public:
    bool Process(const uint8_t*, uint32_t len) override {
        return Ex_GenRandomBytes(out_, len) == CKR_OK;
    }
};

// name and family are what the command line is matched against; name is also the row label. make
// is called once per block size, so each figure begins with a fresh runner.
struct BlockAlgorithm {
    const char* name;
    const char* family;
    std::function<std::unique_ptr<BlockRunner>()> make;
};

std::vector<BlockAlgorithm> BlockAlgorithms() {
    // Returns a factory, not a runner. The mechanism is captured by value because the factory
    // outlives this call.
    auto digest = [](uint32_t mechanism) {
        return [mechanism] { return std::unique_ptr<BlockRunner>(new DigestRunner(mechanism)); };
    };
    auto cipher = [](uint32_t keyGen, uint32_t mechanism, uint32_t keyLen, uint32_t ivLen) {
        return [=] {
            return std::unique_ptr<BlockRunner>(new CipherRunner(keyGen, mechanism, keyLen, ivLen));
        };
    };
    // The order here is the order of measuring and of the printed rows. The cipher arguments end
    // with key length and IV length in bytes, e.g. 24 and 16 for aes-192-cbc.
    return {
        {"md2", "digest", digest(CKM_MD2)},
        {"md5", "digest", digest(CKM_MD5)},
        {"sha1", "digest", digest(CKM_SHA_1)},
        {"sha256", "digest", digest(CKM_SHA256)},
        {"sha384", "digest", digest(CKM_SHA384)},
        {"sha512", "digest", digest(CKM_SHA512)},
        {"sm3", "digest", [] { return std::unique_ptr<BlockRunner>(new Sm3Runner); }},
        {"aes-128-cbc", "cipher", cipher(CKM_AES_KEY_GEN, CKM_AES_CBC, 16, 16)},
        {"aes-192-cbc", "cipher", cipher(CKM_AES_KEY_GEN, CKM_AES_CBC, 24, 16)},
        {"aes-256-cbc", "cipher", cipher(CKM_AES_KEY_GEN, CKM_AES_CBC, 32, 16)},
        {"des-cbc", "cipher", cipher(CKM_DES_KEY_GEN, CKM_DES_CBC, 8, 8)},
        {"des3-cbc", "cipher", cipher(CKM_DES3_KEY_GEN, CKM_DES3_CBC, 24, 8)},
        {"rc2-cbc", "cipher", cipher(CKM_RC2_KEY_GEN, CKM_RC2_CBC, 16, 8)},
        {"rc4", "cipher", cipher(CKM_RC4_KEY_GEN, CKM_RC4, 16, 0)},
        {"rand", "rand", [] { return std::unique_ptr<BlockRunner>(new RandomRunner); }},
    };
}

// ---------------------------------------------------------------- public-key algorithms

// A public-key algorithm: up to five operations, each measured by itself.
struct KeyOperations {
    // prepare must fill all five, since Key runs each of them and calling an empty std::function
    // throws.
    std::function<bool()> sign, verify, encrypt, decrypt, keygen;
};

struct KeyAlgorithm {
    const char* name;   // selection name
    const char* label;  // row label, e.g. "rsa 2048 bits"
    const char* family;
    // Makes the key material the operations use; false when that fails.
    std::function<bool(KeyOperations&)> prepare;
};

// Owns one key pair together with the last signature and ciphertext made with it. Verify depends
// on an earlier Sign, and Decrypt on an earlier Encrypt, for their input.
class RsaKey {
  public:
    explicit RsaKey(uint32_t bits) : bits_(bits) {
        CSP_CK_MECHANISM gen{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
        if (Ex_GenKey(&gen, &handle_, bits) != CKR_OK) handle_ = 0;
        std::memset(message_, 0x3C, sizeof message_);
    }
    ~RsaKey() {
        if (handle_ != 0) Ex_DelKey(handle_);
    }
    bool Ok() const { return handle_ != 0; }
    // PKCS#1 v1.5 over 36 bytes (an MD5 || SHA-1 pair, as `openssl speed rsa`).
    bool Sign() {
        CSP_CK_MECHANISM m{CKM_RSA_PKCS, nullptr, 0};
        // Reset to the capacity before each call; afterwards Verify takes it as the length of the
        // signature.
        sigLen_ = sizeof sig_;
        // The init call is repeated for each operation and is therefore part of the time, here and
        // in the three methods below.
        return Ex_SignInit(&m, handle_) == CKR_OK &&
               Ex_Sign(handle_, message_, sizeof message_, sig_, &sigLen_) == CKR_OK;
    }
    bool Verify() {
        CSP_CK_MECHANISM m{CKM_RSA_PKCS, nullptr, 0};
        return Ex_VerifyInit(&m, handle_) == CKR_OK &&
               Ex_Verify(handle_, message_, sizeof message_, sig_, sigLen_) == CKR_OK;
    }
    bool Encrypt() {
        CSP_CK_MECHANISM m{CKM_RSA_PKCS, nullptr, 0};
        ctLen_ = sizeof ct_;
        return Ex_EncryptInit(&m, handle_) == CKR_OK &&
               Ex_Encrypt(handle_, message_, sizeof message_, ct_, &ctLen_) == CKR_OK;
    }
    bool Decrypt() {
        CSP_CK_MECHANISM m{CKM_RSA_PKCS, nullptr, 0};
        uint8_t plain[256];
        uint32_t len = sizeof plain;
        return Ex_DecryptInit(&m, handle_) == CKR_OK &&
               Ex_Decrypt(handle_, ct_, ctLen_, plain, &len) == CKR_OK;
    }
    bool Keygen() const {
        CSP_CK_MECHANISM gen{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
        // A separate handle, so the key used by the other operations stays as it is. It is deleted
        // within the timed operation, which keeps keys from piling up over the run.
        CSP_HANDLE h = 0;
        if (Ex_GenKey(&gen, &h, bits_) != CKR_OK) return false;
        Ex_DelKey(h);
        return true;
    }

  private:
    uint32_t bits_;
    CSP_HANDLE handle_ = 0;
    uint8_t message_[36];
    // 256 bytes is exactly one 2048-bit block (2048 / 8); a longer RSA key in the list would need
    // larger buffers here and in Decrypt.
    uint8_t sig_[256] = {}, ct_[256] = {};
    uint32_t sigLen_ = 0, ctLen_ = 0;
};

// Plain storage shared by the SM2 operations: sign and encrypt write sig and ct, which verify and
// decrypt read.
struct Sm2Keys {
    uint8_t pub[SM2_PUBLIC_KEY_LENGTH] = {}, priv[SM2_PRIVATE_KEY_LENGTH] = {};
    uint8_t message[32] = {}, sig[SM2_SIGNATURE_LENGTH] = {};
    uint8_t ct[32 + SM2_CIPHERTEXT_OVERHEAD] = {}, plain[32] = {};
};

std::vector<KeyAlgorithm> KeyAlgorithms() {
    auto rsa = [](uint32_t bits) {
        return [bits](KeyOperations& ops) {
            auto key = std::make_shared<RsaKey>(bits);
            // Signing and encrypting once here gives verify and decrypt valid input whatever order
            // they run in, and shows a refusal before any timing starts.
            if (!key->Ok() || !key->Sign() || !key->Encrypt()) return false;
            // Each closure shares ownership of the key, which lives on after this function returns
            // and is deleted when the KeyOperations holding the closures goes away.
            ops.sign = [key] { return key->Sign(); };
            ops.verify = [key] { return key->Verify(); };
            ops.encrypt = [key] { return key->Encrypt(); };
            ops.decrypt = [key] { return key->Decrypt(); };
            ops.keygen = [key] { return key->Keygen(); };
            return true;
        };
    };
    auto sm2 = [](KeyOperations& ops) {
        auto k = std::make_shared<Sm2Keys>();
        std::memset(k->message, 0x3C, sizeof k->message);
        uint16_t len = 0;
        // The sm2 functions report success as 1, not as CKR_OK, so results are compared with 1
        // throughout this block.
        if (sm2GenerateKey(k->pub, k->priv) != 1 ||
            sm2Sign(k->message, sizeof k->message, k->sig, &len, k->priv) != 1 ||
            sm2PubKeyEncrypt(k->message, sizeof k->message, k->ct, &len, k->pub) != 1)
            return false;
        // Signatures include the identity digest Z and e = SM3(Z || M) over
        // a 32-byte message; encryption takes 32 bytes.
        ops.sign = [k] {
            uint16_t n = 0;
            return sm2Sign(k->message, sizeof k->message, k->sig, &n, k->priv) == 1;
        };
        ops.verify = [k] {
            // The whole array is passed as the signature, not a stored length; decrypt does the
            // same with ct, which is sized for a 32-byte message plus the overhead.
            return sm2Verify(k->sig, sizeof k->sig, k->message, sizeof k->message, k->pub) == 1;
        };
        ops.encrypt = [k] {
            uint16_t n = 0;
            return sm2PubKeyEncrypt(k->message, sizeof k->message, k->ct, &n, k->pub) == 1;
        };
        ops.decrypt = [k] {
            uint16_t n = 0;
            return sm2PriKeyDecrypt(k->ct, sizeof k->ct, k->plain, &n, k->priv) == 1;
        };
        ops.keygen = [k] {
            // Written to local arrays so that the pair matching the stored signature and
            // ciphertext is not overwritten.
            uint8_t pub[SM2_PUBLIC_KEY_LENGTH], priv[SM2_PRIVATE_KEY_LENGTH];
            return sm2GenerateKey(pub, priv) == 1;
        };
        return true;
    };
    return {
        {"rsa1024", "rsa 1024 bits", "rsa", rsa(1024)},
        {"rsa2048", "rsa 2048 bits", "rsa", rsa(2048)},
        {"sm2", "sm2 256 bits", "sm2", sm2},
    };
}

// ---------------------------------------------------------------- the run

struct KeyResult {
    const char* label;
    Measurement sign, verify, encrypt, decrypt, keygen;
};

// Carries the time per figure, the progress count and the input block through the whole run. Block
// must report as many steps as there are block sizes and Key six, because Run computes the total
// from those numbers.
class SpeedRun {
  public:
    SpeedRun(double seconds, std::size_t steps) : seconds_(seconds), steps_(steps), line_(true) {
        // Gives varied input: 131 is odd, so the low byte goes through all 256 values before
        // repeating (0, 131, 6, 137, ...).
        for (std::size_t i = 0; i < sizeof data_; ++i) data_[i] = static_cast<uint8_t>(i * 131);
    }

    // One table row: the thousands of bytes per second at each block size.
    bool Block(const BlockAlgorithm& alg, std::vector<double>& kbps) {
        for (uint32_t size : kBlockSizes) {
            Step(std::string(alg.name) + " on " + std::to_string(size) + "-byte blocks");
            // Made outside Measure, so creating a key or a handle is not timed.
            std::unique_ptr<BlockRunner> runner = alg.make();
            const Measurement m = Measure(seconds_, [&] { return runner->Process(data_, size); });
            if (!m.ok) return false;
            // Example: 300000 operations on 1024-byte blocks in 0.3 s are 307200000 bytes, which
            // gives 1024000 thousand bytes per second. The division is sound because ok implies a
            // nonzero time.
            kbps.push_back(static_cast<double>(m.ops) * size / m.seconds / 1000.0);
        }
        return true;
    }

    bool Key(const KeyAlgorithm& alg, KeyResult& result) {
        result.label = alg.label;
        Step(std::string(alg.label) + ": making a key");
        // Declared here so that the key material lasts until all five operations are measured and
        // is released on return, also on the early ones.
        KeyOperations ops;
        if (!alg.prepare(ops)) return false;
        const struct {
            const char* what;
            const std::function<bool()>& op;
            // A reference, so assigning to part.into in the loop fills the caller's result even
            // though part itself is const.
            Measurement& into;
        } parts[] = {{"sign", ops.sign, result.sign},
                     {"verify", ops.verify, result.verify},
                     {"encrypt", ops.encrypt, result.encrypt},
                     {"decrypt", ops.decrypt, result.decrypt},
                     {"keygen", ops.keygen, result.keygen}};
        for (const auto& part : parts) {
            // Five of these and the one for making the key add up to the 6 steps Run counts.
            Step(std::string(alg.label) + " " + part.what);
            part.into = Measure(seconds_, part.op);
            if (!part.into.ok) return false;
        }
        return true;
    }

    // Has to be called before anything else is printed, on failure as well, so that the progress
    // line is gone from the terminal.
    void Done() { line_.Clear(); }

  private:
    void Step(const std::string& what) {
        // Counted up before showing, so the first step reads 1 and the last equals steps_.
        ++step_;
        line_.Show("[" + std::to_string(step_) + "/" + std::to_string(steps_) + "] " + what, true);
    }

    double seconds_;
    std::size_t steps_, step_ = 0;
    ProgressLine line_;
    uint8_t data_[kLargestBlock];
};

// An empty list selects everything. A name given twice, or along with its family, does not measure
// twice, because Run walks the algorithms and not the words.
bool Selected(const std::vector<std::string>& wanted, const char* name, const char* family) {
    if (wanted.empty()) return true;
    for (const std::string& w : wanted)
        if (w == name || w == family) return true;
    return false;
}

// Both this and PerOp need a successful measurement. With 150 operations in 0.3 s they give 500
// per second and 0.002 s.
double PerSecond(const Measurement& m) { return static_cast<double>(m.ops) / m.seconds; }
double PerOp(const Measurement& m) { return m.seconds / static_cast<double>(m.ops); }

void PrintKeyTable(const std::vector<KeyResult>& results, const char* a, const char* b,
                   Measurement KeyResult::*first, Measurement KeyResult::*second) {
    // The temporary strings behind c_str() live until the end of the full expression, so they are
    // still valid while printf runs.
    std::printf("%-16s%10s %10s %10s %10s\n", "", a, b, (std::string(a) + "/s").c_str(),
                (std::string(b) + "/s").c_str());
    // Times are printed nine wide plus the letter s, which fills the ten columns of the headings.
    for (const KeyResult& r : results)
        std::printf("%-16s%9.6fs %9.6fs %10.1f %10.1f\n", r.label, PerOp(r.*first),
                    PerOp(r.*second), PerSecond(r.*first), PerSecond(r.*second));
}

// The command line: --seconds S and the names to measure; false with `error`.
bool ParseArguments(int argc, char** argv, double& seconds, std::vector<std::string>& wanted,
                    std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds") {
            if (i + 1 >= argc) {
                error = "--seconds needs a value";
                return false;
            }
            char* end = nullptr;
            // ++i consumes the value, so the loop does not take it for an algorithm name. If the
            // option is repeated, the last value counts.
            seconds = std::strtod(argv[++i], &end);
            // Rejects text without a number, trailing characters as in 0.5s, and values out of
            // range. The range test is negated as a whole so that NaN, for which each comparison
            // is false, is refused too.
            if (end == argv[i] || *end != '\0' || !(seconds >= 0.01 && seconds <= 60)) {
                error = "--seconds takes a number from 0.01 to 60";
                return false;
            }
        } else if (!a.empty() && a[0] == '-') {
            error = "unknown option '" + a + "' (see hostcrypt speed --help)";
            return false;
        } else {
            // Lowercased to match the lists, so AES-128-CBC works as well; whether the name exists
            // is left to CheckNames.
            wanted.push_back(Lower(a));
        }
    }
    return true;
}

// Every name must be an algorithm or a family.
bool CheckNames(const std::vector<std::string>& wanted, const std::vector<BlockAlgorithm>& blocks,
                const std::vector<KeyAlgorithm>& keys, std::string& error) {
    // Without this check a misspelt name would select nothing, and the run would end as a success
    // with no tables. The first unknown name is the one reported.
    for (const std::string& w : wanted) {
        bool known = false;
        for (const BlockAlgorithm& b : blocks) known = known || w == b.name || w == b.family;
        for (const KeyAlgorithm& k : keys) known = known || w == k.name || w == k.family;
        if (!known) {
            error = "unknown algorithm '" + w + "' (see hostcrypt speed --help)";
            return false;
        }
    }
    return true;
}

// kbps has one entry per block size, in the order of kBlockSizes, which is what lines the figures
// up with the headings.
struct BlockRow {
    const char* name;
    std::vector<double> kbps;
};

void PrintBlockTable(const std::vector<BlockRow>& rows) {
    if (rows.empty()) return;
    std::printf("The 'numbers' are in 1000s of bytes per second processed.\n");
    std::printf("%-16s", "type");
    // Both the heading and the figure below take 14 columns: 1 + 7 + 6 here, 1 + 12 + 1 for the
    // number with its k.
    for (uint32_t size : kBlockSizes) std::printf(" %7u bytes", size);
    std::printf("\n");
    for (const BlockRow& row : rows) {
        std::printf("%-16s", row.name);
        for (double v : row.kbps) std::printf(" %12.2fk", v);
        std::printf("\n");
    }
}

void PrintKeyTables(const std::vector<KeyResult>& results) {
    // Empty when only digests, ciphers or random bytes were asked for; no headings are printed
    // then.
    if (results.empty()) return;
    PrintKeyTable(results, "sign", "verify", &KeyResult::sign, &KeyResult::verify);
    PrintKeyTable(results, "encrypt", "decrypt", &KeyResult::encrypt, &KeyResult::decrypt);
    std::printf("%-16s%10s %10s\n", "", "keygen", "keygen/s");
    for (const KeyResult& r : results)
        std::printf("%-16s%9.6fs %10.1f\n", r.label, PerOp(r.keygen), PerSecond(r.keygen));
}

int Run(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    double seconds = 0.3;
    std::vector<std::string> wanted;
    std::string error;
    // Building the lists only creates closures; no key is made before the arguments have passed
    // their checks.
    const std::vector<BlockAlgorithm> blocks = BlockAlgorithms();
    const std::vector<KeyAlgorithm> keys = KeyAlgorithms();
    if (!ParseArguments(argc, argv, seconds, wanted, error) ||
        !CheckNames(wanted, blocks, keys, error))
        return Fail(error);

    // The total has to be known before the first progress line is shown. With no names given it is
    // 15 * 6 + 3 * 6 = 108.
    std::size_t steps = 0;
    for (const BlockAlgorithm& b : blocks)
        if (Selected(wanted, b.name, b.family)) steps += sizeof kBlockSizes / sizeof kBlockSizes[0];
    for (const KeyAlgorithm& k : keys)
        if (Selected(wanted, k.name, k.family)) steps += 6;
    SpeedRun run(seconds, steps);

    std::vector<BlockRow> rows;
    for (const BlockAlgorithm& b : blocks) {
        if (!Selected(wanted, b.name, b.family)) continue;
        rows.push_back({b.name, {}});
        // The reference to the new row stays valid during the call, as nothing is added to rows
        // until it returns.
        if (!run.Block(b, rows.back().kbps)) {
            run.Done();
            return Fail(std::string(b.name) + ": the library refused the operation");
        }
    }
    std::vector<KeyResult> results;
    for (const KeyAlgorithm& k : keys) {
        if (!Selected(wanted, k.name, k.family)) continue;
        results.push_back({});
        if (!run.Key(k, results.back())) {
            run.Done();
            return Fail(std::string(k.label) + ": the library refused the operation");
        }
    }
    // Cleared before the results go to standard output, so that the two do not mix on a terminal.
    run.Done();

    std::printf("hostcrypt speed: each figure measured for %.2f s\n", seconds);
    PrintBlockTable(rows);
    PrintKeyTables(results);
    return 0;
}

// A namespace-scope object, constructed during static initialisation; it hands over the command
// name, its summary, the help text and Run.
const CommandRegistration kSpeed({"speed", "measure how fast each algorithm runs on this machine",
                                  kUsage, Run});

}  // namespace
}  // namespace tool
