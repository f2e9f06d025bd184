// SPDX-License-Identifier: Apache-2.0
// The hostcrypt command as a new user meets it: private key files, the
// one-block limits of RSA, certificate bundles, the names of result codes,
// exit statuses, directories given as input, algorithm names in any case.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_util.h"
#include "tool_runner.h"

namespace hctest {
namespace {

class ToolUserFaults : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        if (!HaveTool()) GTEST_SKIP() << "the hostcrypt command is not built";
    }

    std::vector<std::string> Hc(std::vector<std::string> words) {
        words.insert(words.begin(), "hostcrypt");
        return words;
    }

    // A refusal: status 1, one line on standard error saying `says`, nothing on
    // standard output.
    void ExpectRefused(const CommandResult& r, const std::string& says) {
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("hostcrypt: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string TextOf(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

#if !defined(_WIN32)
unsigned ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Restores the test process's umask, which the commands started inherit.
struct Umask {
    mode_t saved;
    explicit Umask(mode_t mask) : saved(umask(mask)) {}
    ~Umask() { umask(saved); }
};
#endif

// Every file that receives private key material is created 0600 under umask
// 022, as openssl genpkey does; public keys keep the umask's 0644.
TEST_F(ToolUserFaults, PrivateKeyFilesAreCreatedOwnerOnly) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX modes";
#else
    const Umask mask(022);
    const std::string rsaKey = Fixture("rsa_private.pem"), rsaPub = Fixture("rsa_public.pem");
    const struct {
        std::vector<std::string> args;
        std::vector<std::pair<const char*, unsigned> > files;  // name, mode
    } cases[] = {
        {{"rsa", "keygen", "--bits", "1024", "--pub", Path("r_pub.pem"), Path("r.pem")},
         {{"r.pem", 0600}, {"r_pub.pem", 0644}}},
        {{"rsa", "keygen", "--bits", "1024", "--format", "pkcs8", Path("r8.pem")},
         {{"r8.pem", 0600}}},
        {{"rsa", "keygen", "--bits", "1024", "--format", "record", Path("r.rec")},
         {{"r.rec", 0600}}},
        {{"rsa", "convert", "--key", rsaKey, Path("c.pem")}, {{"c.pem", 0600}}},
        {{"rsa", "convert", "--key", rsaKey, "--format", "record", Path("c.rec")},
         {{"c.rec", 0600}}},
        {{"rsa", "convert", "--key", rsaKey, "--format", "public", Path("c_pub.pem")},
         {{"c_pub.pem", 0644}}},
        {{"rsa", "convert", "--key", rsaPub, "--format", "record", Path("pub.rec")},
         {{"pub.rec", 0644}}},
        {{"sm2", "keygen", "--format", "pem", "--private", Path("s.pem"), "--public",
          Path("s_pub.pem")},
         {{"s.pem", 0600}, {"s_pub.pem", 0644}}},
        {{"sm2", "keygen", "--private", Path("s.hex"), "--public", Path("s_pub.hex")},
         {{"s.hex", 0600}, {"s_pub.hex", 0644}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[c.args.size() - 1]);
        const CommandResult r = Run(Hc(c.args));
        ASSERT_EQ(r.status, 0) << r.err;
        for (const auto& [name, mode] : c.files) EXPECT_EQ(ModeOf(Path(name)), mode) << name;
    }
#endif
}

// An existing file that receives a private key loses the permissions of
// group and others before a byte is written; it never gains any.
TEST_F(ToolUserFaults, AnExistingKeyFileIsNarrowedNeverWidened) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX modes";
#else
    const Umask mask(022);
    for (const unsigned before : {0644u, 0666u, 0640u, 0600u, 0400u | 0200u}) {
        SCOPED_TRACE(before);
        Write("k.pem", "old contents, longer than nothing\n");
        ASSERT_EQ(chmod(Path("k.pem").c_str(), before), 0);
        CommandResult r = Run(Hc({"sm2", "keygen", "--format", "pem", "--private", Path("k.pem"),
                                  "--public", Path("k_pub.pem")}));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ModeOf(Path("k.pem")), before & 0700);
        EXPECT_EQ(TextOf(Read("k.pem")).rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
        r = Run(Hc({"sm2", "sign", "--key", Path("k.pem"), "--in", Path("k_pub.pem")}));
        EXPECT_EQ(r.status, 0) << "the file holds the new key and nothing of the old: " << r.err;
    }
#endif
}

// PKCS#1 v1.5 holds k - 11 bytes in one block, raw k: longer input is refused
// with one line, and no output file appears.  What is accepted, OpenSSL reads.
TEST_F(ToolUserFaults, RsaRefusesInputLongerThanOneBlock) {
    const std::string key = Fixture("rsa_private.pem"), pub = Fixture("rsa_public.pem");
    const std::size_t k = 128;  // the fixture's 1024-bit modulus
    const struct {
        std::vector<std::string> args;
        std::size_t length;
        bool accepted;
    } cases[] = {
        {{"rsa", "sign", "--mech", "pkcs"}, k - 11, true},
        {{"rsa", "sign", "--mech", "pkcs"}, k - 10, false},
        {{"rsa", "sign", "--mech", "pkcs"}, k, false},
        {{"rsa", "sign", "--mech", "pkcs"}, 3 * k, false},
        {{"rsa", "sign", "--mech", "raw"}, k + 1, false},
        {{"rsa", "encrypt"}, k - 11, true},
        {{"rsa", "encrypt"}, k - 10, false},
        {{"rsa", "encrypt"}, 1000, false},
        {{"rsa", "encrypt", "--raw"}, k + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back() + " " + std::to_string(c.length));
        std::remove(Path("out").c_str());
        Write("msg", PseudoRandom(c.length, 23));
        std::vector<std::string> argv = Hc(c.args);
        for (const std::string& w :
             {std::string("--key"), c.args[1] == "sign" ? key : pub, std::string("--in"),
              Path("msg"), std::string("--out"), Path("out")})
            argv.push_back(w);
        const CommandResult r = Run(argv);
        if (!c.accepted) {
            ExpectRefused(r, "at most");
            EXPECT_NE(r.err.find(std::to_string(c.length)), std::string::npos) << r.err;
            EXPECT_FALSE(std::ifstream(Path("out")).good()) << "no output file";
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Read("out").size(), k);
        if (!HaveOpenSsl()) continue;
        const CommandResult theirs =
            c.args[1] == "sign" ? Run({"openssl", "pkeyutl", "-verifyrecover", "-pubin", "-inkey",
                                       pub, "-in", Path("out"), "-out", Path("back")})
                                : Run({"openssl", "pkeyutl", "-decrypt", "-inkey", key, "-in",
                                       Path("out"), "-out", Path("back")});
        EXPECT_EQ(theirs.status, 0) << theirs.out << theirs.err;
        EXPECT_EQ(Read("back"), Read("msg")) << "what OpenSSL recovers or decrypts";
    }
}

// rsa verify and sm2 verify answer with the same words.
TEST_F(ToolUserFaults, BothVerifyCommandsSayValidOrInvalid) {
    const std::string rsaKey = Fixture("rsa_private.pem"), rsaPub = Fixture("rsa_public.pem");
    const std::string sm2Key = Fixture("sm2_private.pem"), sm2Pub = Fixture("sm2_public.pem");
    Write("msg", "the message\n");
    Write("other", "another message\n");
    ASSERT_EQ(
        Run(Hc({"rsa", "sign", "--key", rsaKey, "--in", Path("msg"), "--out", Path("rsa.sig")}))
            .status,
        0);
    ASSERT_EQ(
        Run(Hc({"sm2", "sign", "--key", sm2Key, "--in", Path("msg"), "--out", Path("sm2.sig")}))
            .status,
        0);
    for (const char* in : {"msg", "other"}) {
        const bool good = std::string(in) == "msg";
        const CommandResult rsa =
            Run(Hc({"rsa", "verify", "--key", rsaPub, "--sig", Path("rsa.sig"), "--in", Path(in)}));
        const CommandResult sm2 =
            Run(Hc({"sm2", "verify", "--key", sm2Pub, "--sig", Path("sm2.sig"), "--in", Path(in)}));
        EXPECT_EQ(rsa.out, good ? "valid\n" : "invalid\n") << rsa.err;
        EXPECT_EQ(sm2.out, rsa.out);
        EXPECT_EQ(rsa.status, good ? 0 : 1);
        EXPECT_EQ(sm2.status, rsa.status);
    }
}

// A bundle is listed whole, each PEM block parsed on its own: the RSA
// certificates in full, SM2 as far as the tool reads it, others in one line;
// complaints on standard error; exit 1 only for what could not be read.
TEST_F(ToolUserFaults, X509ListsEveryCertificateOfABundle) {
    const std::string rsa = TextOf(Read(Fixture("rsa_cert.pem")));
    const std::string sm2 = TextOf(Read(Fixture("sm2_cert.pem")));
    const std::string p256 = TextOf(Read(Fixture("p256_cert.pem")));
    const std::string key = TextOf(Read(Fixture("sm2_private.pem")));
    Write("bundle.pem", rsa + p256 + key + sm2 + rsa);
    CommandResult r = Run(Hc({"x509", Path("bundle.pem")}));
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> heads;
    for (const std::string& line : Lines(r.out))
        if (line.rfind(Path("bundle.pem") + ": certificate ", 0) == 0) heads.push_back(line);
    ASSERT_EQ(heads.size(), 4u) << r.out;
    const std::string at = Path("bundle.pem") + ": certificate ";
    EXPECT_EQ(heads[0], at + "1");
    EXPECT_EQ(heads[1], at + "2: not parsed by x509parse_crt: -0x1A0 (unsupported signature "
                             "algorithm): signature ECDSA with SHA256, key EC secp256r1; subject "
                             "CN=hostcrypt-test-p256");
    EXPECT_EQ(heads[2],
              at + "3: SM2, not parsed by x509parse_crt: -0x1A0 (unsupported signature algorithm)");
    EXPECT_EQ(heads[3], at + "4");
    EXPECT_NE(r.out.find("  subject:    C=DE, O=hostcrypt, CN=hostcrypt-test-rsa\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("  subject:    CN=hostcrypt-test\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  signature:  SM2 with SM3\n"), std::string::npos);
    EXPECT_EQ(r.out.find("hostcrypt:"), std::string::npos) << "complaints are not listed";
    EXPECT_EQ(r.err, "hostcrypt: " + Path("bundle.pem") +
                         ": PEM block 3 is \"PRIVATE KEY\", not a certificate; skipped\n");

    // A damaged block in the middle: named on standard error, the rest listed, status 1.
    std::string damaged = rsa;
    damaged[damaged.find('\n') + 10] = '*';
    Write("damaged.pem", rsa + damaged + sm2);
    r = Run(Hc({"x509", Path("damaged.pem")}));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(Path("damaged.pem") + ": certificate 1\n"), std::string::npos);
    EXPECT_NE(r.out.find(Path("damaged.pem") + ": certificate 3: SM2"), std::string::npos);
    EXPECT_EQ(r.out.find("certificate 2"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.rfind("hostcrypt: " + Path("damaged.pem") + ": certificate 2: error -0x2E", 0),
              0u)
        << r.err;
}

// What the tool shows of an SM2 certificate is what OpenSSL reads in it.
TEST_F(ToolUserFaults, X509ShowsTheSm2KeyAndValidityOpenSslReads) {
    if (!HaveOpenSsl()) GTEST_SKIP() << "the openssl command is not installed";
    const std::string cert = Fixture("sm2_cert.pem");
    const CommandResult ours = Run(Hc({"x509", cert}));
    ASSERT_EQ(ours.status, 0) << ours.err;
    const CommandResult text = Run({"openssl", "x509", "-in", cert, "-noout", "-text"});
    ASSERT_EQ(text.status, 0) << text.err;
    // "pub:" then indented lines of colon-separated hex: 04 || X || Y.
    std::string point;
    bool inPub = false;
    for (const std::string& line : Lines(text.out)) {
        if (line.find("pub:") != std::string::npos) {
            inPub = true;
            continue;
        }
        if (inPub && line.find(':') != std::string::npos &&
            line.find_first_not_of(" 0123456789abcdef:") == std::string::npos) {
            for (char ch : line)
                if (ch != ' ' && ch != ':') point += ch;
        } else if (inPub) {
            break;
        }
    }
    ASSERT_EQ(point.size(), 130u) << text.out;
    EXPECT_NE(ours.out.find("  key:        SM2 public key " + point.substr(2) + "\n"),
              std::string::npos)
        << ours.out;
    const CommandResult dates =
        Run({"openssl", "x509", "-in", cert, "-noout", "-dates", "-dateopt", "iso_8601"});
    if (dates.status == 0) {  // -dateopt: OpenSSL 3.0 and later
        // "notBefore=2026-12-23 17:01:34Z"
        for (const std::string& line : Lines(dates.out)) {
            const std::string when = line.substr(line.find('=') + 1, 19);
            const char* label =
                line.rfind("notBefore", 0) == 0 ? "  valid from: " : "  valid to:   ";
            EXPECT_NE(ours.out.find(label + when + " UTC\n"), std::string::npos) << line << "\n"
                                                                                 << ours.out;
        }
    }
}

// Debian's bundle, where the system has it: every certificate listed, none refused.
TEST_F(ToolUserFaults, X509ListsTheSystemBundleWhole) {
    const std::string bundle = "/etc/ssl/certs/ca-certificates.crt";
    if (!std::ifstream(bundle).good()) GTEST_SKIP() << bundle << " is not installed";
    const std::string text = TextOf(Read(bundle));
    std::size_t count = 0;
    for (std::size_t at = text.find("-----BEGIN CERTIFICATE-----"); at != std::string::npos;
         at = text.find("-----BEGIN CERTIFICATE-----", at + 1))
        ++count;
    const CommandResult r = Run(Hc({"x509", bundle}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::size_t listed = 0;
    for (const std::string& line : Lines(r.out))
        listed += line.rfind(bundle + ": certificate ", 0) == 0;
    EXPECT_EQ(listed, count);
}

// Failures of the library name their result code; an encrypted key says how
// to decrypt it, RSA as SM2.
TEST_F(ToolUserFaults, FailuresNameTheResultCode) {
    const std::string key = std::string(32, '1'), iv = std::string(32, '2');
    Write("15", std::vector<uint8_t>(15, 7));
    Write("16", std::vector<uint8_t>(16, 7));
    Write("127", PseudoRandom(127, 3));
    Write("msg", "message\n");
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"enc", "-m", "aes-128-cbc", "-k", key, "-v", iv, "-i", Path("15")},
         "encryption failed: CKR_DATA_LEN_RANGE (0x21): input is not a whole number of blocks"},
        {{"dec", "-m", "aes-128-cbc", "-k", key, "-v", iv, "-i", Path("15")},
         "decryption failed: CKR_ENCRYPTED_DATA_LEN_RANGE (0x41)"},
        {{"rsa", "decrypt", "--key", Fixture("rsa_private.pem"), "--in", Path("16")}, "CKR_"},
        {{"rsa", "verify", "--key", Fixture("rsa_public.pem"), "--sig", Path("127"), "--in",
          Path("msg")},
         "not as many as the modulus (128): CKR_KEY_HANDLE_INVALID (0x60)"},
        {{"sm2", "sign", "--key", Fixture("sm2_private_encrypted.pem")},
         "an encrypted private key; decrypt it first, e.g. openssl pkey -in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const CommandResult r = Run(Hc(c.args));
        ExpectRefused(r, c.says);
        EXPECT_EQ(r.err.find("result 0x"), std::string::npos) << r.err;
    }
}

TEST_F(ToolUserFaults, AnEncryptedRsaKeyGetsTheDecryptHint) {
    if (!HaveOpenSsl()) GTEST_SKIP() << "the openssl command is not installed";
    const std::string key = Fixture("rsa_private.pem");
    ASSERT_EQ(Run({"openssl", "pkey", "-in", key, "-aes128", "-passout", "pass:secret", "-out",
                   Path("pkcs8.pem")})
                  .status,
              0);
    ASSERT_EQ(Run({"openssl", "rsa", "-in", key, "-aes128", "-traditional", "-passout",
                   "pass:secret", "-out", Path("pkcs1.pem")})
                  .status,
              0);
    ASSERT_EQ(Run({"openssl", "pkcs8", "-topk8", "-in", key, "-outform", "DER", "-passout",
                   "pass:secret", "-out", Path("pkcs8.der")})
                  .status,
              0);
    Write("msg", "message\n");
    for (const char* name : {"pkcs8.pem", "pkcs1.pem", "pkcs8.der"}) {
        SCOPED_TRACE(name);
        for (const char* sub : {"sign", "check"}) {
            const CommandResult r = Run(Hc({"rsa", sub, "--key", Path(name), "--in", Path("msg")}));
            ExpectRefused(r, Path(name) +
                                 ": an encrypted private key; decrypt it first, e.g. "
                                 "openssl pkey -in " +
                                 Path(name));
        }
    }
}

// Input that ends inside the first block: every byte is encrypted (and comes
// back), byte for byte as OpenSSL's enc; an update that returns nothing yet
// still takes its bytes.
TEST_F(ToolUserFaults, EncAndDecKeepInputShorterThanABlock) {
    const std::string key = "000102030405060708090a0b0c0d0e0f", iv = std::string(32, 'f');
    for (const std::size_t length : {1u, 5u, 15u, 16u, 17u, 31u}) {
        SCOPED_TRACE(length);
        Write("plain", PseudoRandom(length, 41));
        CommandResult r = Run(Hc({"enc", "-m", "aes-128-cbc-pad", "-k", key, "-v", iv, "-i",
                                  Path("plain"), "-o", Path("ct")}));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Read("ct").size(), (length / 16 + 1) * 16);
        r = Run(Hc({"dec", "-m", "aes-128-cbc-pad", "-k", key, "-v", iv, "-i", Path("ct"), "-o",
                    Path("back")}));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Read("back"), Read("plain"));
        if (!HaveOpenSsl()) continue;
        r = Run({"openssl", "enc", "-aes-128-cbc", "-K", key, "-iv", iv, "-in", Path("plain"),
                 "-out", Path("theirs")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Read("ct"), Read("theirs"));
    }
}

// One status for every usage error; a directory is named as such; algorithm
// names in any case.
TEST_F(ToolUserFaults, UsageErrorsDirectoriesAndNamesInAnyCase) {
    CommandResult none = Run({"hostcrypt"});
    const CommandResult unknown = Run(Hc({"frobnicate"}));
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(unknown.status, none.status);
    EXPECT_EQ(Run(Hc({"rsa", "sign", "--bogus"})).status, none.status);

    const std::string dir = Path("folder");
    std::filesystem::create_directory(dir);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"digest", "sha256", dir},
          {"rsa", "sign", "--key", Fixture("rsa_private.pem"), "--in", dir},
          {"rsa", "sign", "--key", dir},
          {"sm2", "sign", "--key", Fixture("sm2_private.pem"), "--in", dir},
          {"enc", "-m", "rc4", "-k", "0011", "-i", dir},
          {"x509", dir}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        ExpectRefused(Run(Hc(args)), dir + ": is a directory");
    }

    Write("data", "abc");
    const CommandResult lower = Run(Hc({"digest", "sha256", Path("data")}));
    ASSERT_EQ(lower.status, 0) << lower.err;
    EXPECT_EQ(lower.out.substr(0, 64),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    for (const char* name : {"SHA256", "Sha256"})
        EXPECT_EQ(Run(Hc({"digest", name, Path("data")})).out, lower.out) << name;
    EXPECT_EQ(Run(Hc({"digest", "SM3", Path("data")})).out,
              Run(Hc({"digest", "sm3", Path("data")})).out);
    const std::string key = std::string(32, '1');
    EXPECT_EQ(
        Run(Hc({"enc", "-m", "AES-128-ECB", "-k", key, "-i", Path("data"), "-o", Path("upper")}))
            .status,
        1)
        << "3 bytes are no whole block: the name was taken";
    Write("block", std::vector<uint8_t>(16, 1));
    ASSERT_EQ(
        Run(Hc({"enc", "-m", "AES-128-ECB", "-k", key, "-i", Path("block"), "-o", Path("upper")}))
            .status,
        0);
    ASSERT_EQ(
        Run(Hc({"enc", "-m", "aes-128-ecb", "-k", key, "-i", Path("block"), "-o", Path("lower")}))
            .status,
        0);
    EXPECT_EQ(Read("upper"), Read("lower"));
    const CommandResult sig = Run(Hc({"rsa", "sign", "--key", Fixture("rsa_private.pem"), "--mech",
                                      "SHA256", "--in", Path("data"), "--out", Path("sig")}));
    EXPECT_EQ(sig.status, 0) << sig.err;
    EXPECT_EQ(Run(Hc({"rsa", "verify", "--key", Fixture("rsa_public.pem"), "--mech", "sha256",
                      "--sig", Path("sig"), "--in", Path("data")}))
                  .out,
              "valid\n");
}

}  // namespace
}  // namespace hctest
