// SPDX-License-Identifier: Apache-2.0
#include "host_scenario.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#if !defined(_WIN32)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "hostcrypt/hostcrypt.h"
#include "test_util.h"

#if !defined(_WIN32)
// Reruns the current test in a process of its own and there checks the library against fixed
// vectors, against OpenSSL's big-number code and against itself. RunChild starts this same binary
// with a filter for one test and a marker in its environment; IsChild looks for that marker, so
// one test body serves as both parent and child. In the child, ExpectPublishedAnswers empties the
// error queue, runs the checks one after another and then expects the queue to be empty still. A
// TempPath has to stay alive while its path is in use, because its destructor removes what it
// names.
extern char** environ;
#endif

namespace hcscenario {

using hctest::Bytes;
using hctest::FromHex;

namespace {

constexpr const char* kChildMark = "HC_HOST_SCENARIO_CHILD";

// SP 800-38A F.2.1 (CBC-AES128.Encrypt) and F.2.2 (its decryption).
constexpr const char* kAesKey = "2b3f4c92420bce57e3989dce43c2c7c5";
constexpr const char* kAesIv = "000102030405060708090a0b0c0d0e0f";
// Four whole blocks, matched one to one by the ciphertext below. ExpectAes cuts both at bytes 16
// and 32, so they must keep equal lengths and block boundaries.
constexpr const char* kAesPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
constexpr const char* kAesCipher =
    "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
    "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";

// Deletes the key or digest object when the scope ends, which also covers an ASSERT that returns
// early. Zero stands for nothing created, so a failed creation that leaves h at 0 deletes nothing.
struct Handle {
    CSP_HANDLE h = 0;
    ~Handle() {
        if (h != 0) Ex_DelKey(h);
    }
};

// One AES start on `key`: single-part, or as updates of `split` bytes and a final.
Bytes AesRun(CSP_HANDLE key, bool encrypt, const Bytes& iv, const Bytes& in, std::size_t split) {
    Bytes param = iv;
    CSP_CK_MECHANISM m{CKM_AES_CBC, param.data(), 16};
    // Every failure in this function returns empty bytes. The expected values are never empty, so
    // the caller's comparison then fails.
    if ((encrypt ? Ex_EncryptInit(&m, key) : Ex_DecryptInit(&m, key)) != CKR_OK) return {};
    Bytes out(in.size());
    uint32_t len = static_cast<uint32_t>(out.size());
    // A split of 0 must be handled here: in the loop below it would never advance.
    if (split == 0) {
        const CSP_RV rv =
            encrypt
                ? Ex_Encrypt(key, in.data(), static_cast<uint32_t>(in.size()), out.data(), &len)
                : Ex_Decrypt(key, in.data(), static_cast<uint32_t>(in.size()), out.data(), &len);
        if (rv != CKR_OK) return {};
        out.resize(len);
        return out;
    }
    std::size_t done = 0;
    // The last part may be shorter: 64 bytes with a split of 24 go in as 24, 24 and 16, so the
    // first two updates end in the middle of a block. A split of 16 gives four parts that end on
    // block boundaries.
    for (std::size_t at = 0; at < in.size(); at += split) {
        const std::size_t part = std::min(split, in.size() - at);
        // Goes in as the room left and comes back as the bytes written. Output advances by this
        // count and not by the input size, since an update may hold back an incomplete block.
        uint32_t got = static_cast<uint32_t>(out.size() - done);
        const CSP_RV rv = encrypt
                              ? Ex_EncryptUpdate(key, in.data() + at, static_cast<uint32_t>(part),
                                                 out.data() + done, &got)
                              : Ex_DecryptUpdate(key, in.data() + at, static_cast<uint32_t>(part),
                                                 out.data() + done, &got);
        if (rv != CKR_OK) return {};
        done += got;
    }
    uint32_t last = static_cast<uint32_t>(out.size() - done);
    const CSP_RV rv = encrypt ? Ex_EncryptFinal(key, out.data() + done, &last)
                              : Ex_DecryptFinal(key, out.data() + done, &last);
    if (rv != CKR_OK) return {};
    // Cut to what was really written, so missing output shows up as a mismatch instead of trailing
    // zeros.
    out.resize(done + last);
    return out;
}

// All starts share one key object, and their order matters: each follows one with another IV,
// direction or split, or repeats it exactly. A chaining value or partial block left over from the
// previous start would spoil the next result.
void ExpectAes() {
    Handle key;
    CSP_CK_MECHANISM gen{CKM_AES_KEY_GEN, nullptr, 0};
    ASSERT_EQ(Ex_GenKey(&gen, &key.h, 0), CKR_OK);
    // The generated key only provides the object; its value is replaced by the published one,
    // without which no fixed answer could match.
    Bytes value = FromHex(kAesKey);
    CSP_KEY_VALUE kv{value.data(), 16};
    ASSERT_EQ(Ex_SetKey(key.h, &kv), CKR_OK);
    const Bytes iv = FromHex(kAesIv), plain = FromHex(kAesPlain), cipher = FromHex(kAesCipher);
    // Blocks 3 and 4 alone, from the second ciphertext block as their IV.
    const Bytes laterIv(cipher.begin() + 16, cipher.begin() + 32);
    const Bytes laterPlain(plain.begin() + 32, plain.end());
    const Bytes laterCipher(cipher.begin() + 32, cipher.end());
    struct Start {
        const char* name;
        bool encrypt;
        const Bytes& iv;
        const Bytes& in;
        const Bytes& want;
        std::size_t split;
    };
    const Start starts[] = {
        {"encrypt, single part", true, iv, plain, cipher, 0},
        {"encrypt again, same IV", true, iv, plain, cipher, 0},
        {"encrypt in updates of 16", true, iv, plain, cipher, 16},
        {"encrypt, new IV", true, laterIv, laterPlain, laterCipher, 0},
        {"encrypt in updates of 24", true, iv, plain, cipher, 24},
        {"encrypt, first IV again", true, iv, plain, cipher, 0},
        {"decrypt, single part", false, iv, cipher, plain, 0},
        {"decrypt again, same IV", false, iv, cipher, plain, 0},
        {"decrypt, new IV", false, laterIv, laterCipher, laterPlain, 0},
        {"decrypt in updates of 16", false, iv, cipher, plain, 16},
        {"decrypt, first IV again", false, iv, cipher, plain, 0},
    };
    for (const Start& s : starts) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(hctest::ToHex(AesRun(key.h, s.encrypt, s.iv, s.in, s.split)),
                  hctest::ToHex(s.want));
    }
}

// On failure the result is a phrase that can't equal a hex digest, so the caller's EXPECT_EQ fails
// and prints which step went wrong.
std::string DigestHex(uint32_t mechanism, const std::string& text) {
    CSP_CK_MECHANISM m{mechanism, nullptr, 0};
    Handle h;
    if (Ex_DigestInit(&m, &h.h) != CKR_OK) return "init failed";
    const Bytes msg = hctest::Ascii(text);
    uint8_t out[64];
    uint32_t len = sizeof out;
    const CSP_RV rv = Ex_Digest(h.h, msg.data(), static_cast<uint32_t>(msg.size()), out, &len);
    return rv == CKR_OK ? hctest::ToHex(out, len) : "digest failed";
}

void ExpectDigestsAndRc4() {
    EXPECT_EQ(DigestHex(CKM_SHA256, "abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(DigestHex(CKM_MD5, "abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The same digest through the standalone function, which takes no handle or mechanism.
    uint8_t md[16];
    md5(reinterpret_cast<const unsigned char*>("abc"), 3, md);
    EXPECT_EQ(hctest::ToHex(md, 16), "900150983cd24fb0d6963f7d28e17f72");
    // RFC 6229, 40-bit key 0102030405, key stream at offset 0.
    Handle key;
    CSP_CK_MECHANISM gen{CKM_RC4_KEY_GEN, nullptr, 0}, rc4{CKM_RC4, nullptr, 0};
    ASSERT_EQ(Ex_GenKey(&gen, &key.h, 0), CKR_OK);
    Bytes value = FromHex("0102030405");
    CSP_KEY_VALUE kv{value.data(), 5};
    ASSERT_EQ(Ex_SetKey(key.h, &kv), CKR_OK);
    // RC4 XORs the key stream into the input, so encrypting zeros yields the key stream itself.
    const uint8_t zeros[16] = {};
    uint8_t out[16];
    uint32_t len = sizeof out;
    ASSERT_EQ(Ex_EncryptInit(&rc4, key.h), CKR_OK);
    ASSERT_EQ(Ex_Encrypt(key.h, zeros, 16, out, &len), CKR_OK);
    EXPECT_EQ(hctest::ToHex(out, len), "b2396305f03dc027ccc3524a0a1118a8");
}

using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
// Reads the bytes as a big-endian number into a new BIGNUM that the returned pointer owns.
BnPtr Bn(const uint8_t* bytes, std::size_t len) {
    return {BN_bin2bn(bytes, static_cast<int>(len), nullptr), &BN_free};
}

// c^d mod n from the library's private-key operation against OpenSSL's
// BN_mod_exp over the pair's own n and d (no provider involved), and the
// PKCS#1 v1.5 round trip.
void ExpectRsa() {
    Handle key;
    CSP_CK_MECHANISM gen{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
    ASSERT_EQ(Ex_GenKey(&gen, &key.h, 1024), CKR_OK);
    CSP_RSA_KEY_PAIR pair{};
    ASSERT_EQ(Ex_GetKeyPair(key.h, &pair), CKR_OK);
    // The fixed 128-byte buffers below rely on this: 1024 bits / 8 = 128.
    ASSERT_EQ(pair.modulusLen, 128u);
    Bytes c = hctest::PseudoRandom(128, 19);
    c[0] = 0x01;  // below n, whose top bit is set
    CSP_CK_MECHANISM raw{CKM_RSA_X_509, nullptr, 0};
    uint8_t m[128];
    uint32_t mLen = sizeof m;
    ASSERT_EQ(Ex_DecryptInit(&raw, key.h), CKR_OK);
    ASSERT_EQ(Ex_Decrypt(key.h, c.data(), 128, m, &mLen), CKR_OK);
    ASSERT_EQ(mLen, 128u);
    BnPtr n = Bn(pair.modulus, pair.modulusLen),
          d = Bn(pair.privateExponent, pair.privateExponentLen), bc = Bn(c.data(), c.size()),
          want{BN_new(), &BN_free};
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx{BN_CTX_new(), &BN_CTX_free};
    ASSERT_EQ(BN_mod_exp(want.get(), bc.get(), d.get(), n.get(), ctx.get()), 1);
    uint8_t wantBytes[128];
    // Pads with leading zeros to the full width. A result that needs only 127 bytes still lines up
    // with the library's 128-byte output.
    ASSERT_EQ(BN_bn2binpad(want.get(), wantBytes, 128), 128);
    EXPECT_EQ(hctest::ToHex(m, 128), hctest::ToHex(wantBytes, 128));

    CSP_CK_MECHANISM pkcs{CKM_RSA_PKCS, nullptr, 0};
    const uint8_t message[3] = {'a', 'b', 'c'};
    uint8_t sealed[128], opened[128];
    // Both lengths go in as capacity and come back as the size written; openedLen drops from 128
    // to 3 once the padding is removed.
    uint32_t sealedLen = sizeof sealed, openedLen = sizeof opened;
    ASSERT_EQ(Ex_EncryptInit(&pkcs, key.h), CKR_OK);
    ASSERT_EQ(Ex_Encrypt(key.h, message, 3, sealed, &sealedLen), CKR_OK);
    ASSERT_EQ(Ex_DecryptInit(&pkcs, key.h), CKR_OK);
    ASSERT_EQ(Ex_Decrypt(key.h, sealed, sealedLen, opened, &openedLen), CKR_OK);
    EXPECT_EQ(hctest::ToHex(opened, openedLen), "616263");
}

// GM/T 0003.5-2012, the signature example on the recommended curve (default
// identity), then a signature of the library's own under that key.
void ExpectSm2() {
    const Bytes message = hctest::Ascii("message digest");
    Bytes pub = FromHex(
        "09F9DF311E5421A150DD7D161E4BC5C672179FAD1833FC076BB08FF356F35020"
        "CCEA490CE26775A52DC6EA718CC1AA600AED05FBF35E084A6632F6072DA9AD13");
    Bytes pri = FromHex("3945208F7B2144B13F36E38AC6D39F95889393692860B51A42FB81EF4DF7C5B8");
    Bytes sig = FromHex(
        "F5A03B0648D2C4630EEAC513E1BB81A15944DA3827D5B74143AC7EACEEE720B3"
        "B1B6AA29DF212FD8763182BC0D421CA1BB9038FD1F7F42D4840B69C485BBC1AA");
    // The SM2 calls take a 16-bit length, so the message must stay below 65536 bytes; this one has
    // 14.
    const auto len = static_cast<uint16_t>(message.size());
    EXPECT_EQ(sm2Verify(sig.data(), 64, message.data(), len, pub.data()), 1);
    // A signature depends on a fresh random number, so it is checked by verifying it and not
    // against fixed bytes.
    uint8_t own[64];
    uint16_t ownLen = 0;
    ASSERT_EQ(sm2Sign(message.data(), len, own, &ownLen, pri.data()), 1);
    EXPECT_EQ(ownLen, 64);
    EXPECT_EQ(sm2Verify(own, 64, message.data(), len, pub.data()), 1);
    uint8_t genPub[64], genPri[32];
    ASSERT_EQ(sm2GenerateKey(genPub, genPri), 1);
    ASSERT_EQ(sm2Sign(message.data(), len, own, &ownLen, genPri), 1);
    EXPECT_EQ(sm2Verify(own, 64, message.data(), len, genPub), 1);
    // One flipped bit in the second half of the signature must turn the answer to 0; otherwise a
    // verifier that accepts everything would pass the checks above.
    own[63] ^= 1;
    EXPECT_EQ(sm2Verify(own, 64, message.data(), len, genPub), 0);
}

// Both buffers start as zeros, so a call that reports success without writing leaves them equal
// and fails the test. Two real 32-byte draws coincide with a chance of 2^-256.
void ExpectRandom() {
    uint8_t a[32] = {}, b[32] = {};
    ASSERT_EQ(Ex_GenRandomBytes(a, sizeof a), CKR_OK);
    ASSERT_EQ(Ex_GenRandomBytes(b, sizeof b), CKR_OK);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}

}  // namespace

// Only the variable's presence counts, not its value.
bool IsChild() { return std::getenv(kChildMark) != nullptr; }

void RunChild(const Environment& environment) {
#if defined(_WIN32)
    (void)environment;
    GTEST_SKIP() << "host scenarios need a POSIX process to run in";
#else
    // Set only while a test is running, so RunChild must be called from within a test.
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string self = "/proc/self/exe";
    // For TEST(HostScenario, ForeignDefaultSearchPath) this gives
    // --gtest_filter=HostScenario.ForeignDefaultSearchPath.
    std::string filter =
        std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.push_back(std::string(kChildMark) + "=1");
    for (const auto& [name, value] : environment) env.push_back(name + "=" + value);
    std::vector<char*> envp;
    // Pointers are taken only once env is complete, because growing it could move the strings and
    // leave them dangling. The list must end with a null pointer.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string brief = "--gtest_brief=1";
    char* argv[] = {self.data(), filter.data(), brief.data(), nullptr};
    // The child inherits stdout; flushing first keeps the parent's earlier output ahead of the
    // child's report.
    std::fflush(stdout);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, with 0 for success.
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0)
        << "cannot start the child process";
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit status has a meaning only after a normal exit, so a death by signal is ruled out
    // first.
    ASSERT_TRUE(WIFEXITED(status))
        << "the child process died (signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the scenario failed in the child (its report is above)";
#endif
}

// An ASSERT that fails inside a check ends only that check; the following ones still run. The
// error queue belongs to the thread, so everything here must stay on the calling thread.
void ExpectPublishedAnswers() {
    ERR_clear_error();
    {
        SCOPED_TRACE("AES");
        ExpectAes();
    }
    {
        SCOPED_TRACE("digests and RC4");
        ExpectDigestsAndRc4();
    }
    {
        SCOPED_TRACE("RSA");
        ExpectRsa();
    }
    {
        SCOPED_TRACE("SM2");
        ExpectSm2();
    }
    ExpectRandom();
    EXPECT_EQ(ERR_peek_error(), 0u) << "an entry was left on the error queue";
}

TempPath TempPath::Folder() {
    TempPath made;
#if !defined(_WIN32)
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char path[] = "/tmp/hostcrypt-scenario-XXXXXX";
    if (mkdtemp(path) != nullptr) made.path = path;
    made.folder = true;
#endif
    return made;
}

TempPath TempPath::File(const std::string& text) {
    TempPath made;
#if defined(_WIN32)
    (void)text;
#else
    char path[] = "/tmp/hostcrypt-scenario-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return made;
    made.path = path;
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) made.path.clear();
    close(fd);
#endif
    return made;
}

TempPath::~TempPath() {
#if !defined(_WIN32)
    // An empty path means creation failed or the object was moved from, and nothing is removed.
    // rmdir takes away only an empty folder, so whatever a test puts inside must be gone by then.
    if (!path.empty()) folder ? rmdir(path.c_str()) : unlink(path.c_str());
#endif
}

}  // namespace hcscenario
