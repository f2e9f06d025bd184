// SPDX-License-Identifier: Apache-2.0
// The sm2 command's formats on its own: every form it writes is read back,
// detected without being named, and equals the library's layout.
#include <openssl/bn.h>
#include <openssl/ecdsa.h>

#include "hostcrypt/hostcrypt.h"
#include "test_util.h"
#include "tool_runner.h"

namespace hctest {
namespace {

class Sm2Formats : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        if (!HaveTool()) GTEST_SKIP() << "the hostcrypt command is not built";
        Write("msg", std::string("the message to sign"));
    }
    // The key pair as PKCS#8 and public key info PEM files.
    void PemKeyPair() {
        const CommandResult r = Run({"hostcrypt", "sm2", "keygen", "--format", "pem", "--private",
                                     Path("key.pem"), "--public", Path("pub.pem")});
        ASSERT_EQ(r.status, 0) << r.err;
    }
};

TEST_F(Sm2Formats, KeygenPemWritesPkcs8AndPublicKeyInfo) {
    PemKeyPair();
    const std::vector<uint8_t> priv = Read("key.pem"), pub = Read("pub.pem");
    EXPECT_EQ(std::string(priv.begin(), priv.begin() + 28), "-----BEGIN PRIVATE KEY-----\n");
    EXPECT_EQ(std::string(pub.begin(), pub.begin() + 27), "-----BEGIN PUBLIC KEY-----\n");
    // Without files both PEM blocks go to standard output, private first.
    const CommandResult r = Run({"hostcrypt", "sm2", "keygen", "--format", "pem"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t privAt = r.out.find("-----BEGIN PRIVATE KEY-----");
    const std::size_t pubAt = r.out.find("-----BEGIN PUBLIC KEY-----");
    EXPECT_EQ(privAt, 0u);
    EXPECT_NE(pubAt, std::string::npos);
}

// Each signature form verifies with each form of the public key; the
// verifier is never told which form it gets.
TEST_F(Sm2Formats, EverySignatureFormVerifiesWithEveryKeyForm) {
    PemKeyPair();
    for (const char* format : {"hex", "raw", "der"}) {
        SCOPED_TRACE(format);
        const std::string sig = Path(std::string("sig.") + format);
        CommandResult r = Run({"hostcrypt", "sm2", "sign", "--key", Path("key.pem"), "--format",
                               format, "--in", Path("msg"), "--out", sig});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<uint8_t> bytes = Read(sig);
        if (std::string(format) == "raw") {
            EXPECT_EQ(bytes.size(), 64u);
        } else if (std::string(format) == "hex") {
            EXPECT_EQ(bytes.size(), 129u);
        } else {
            ASSERT_GE(bytes.size(), 8u);
            EXPECT_EQ(bytes[0], 0x30);
        }
        // The private key file carries its public half, so it verifies too.
        for (const char* key : {"pub.pem", "key.pem"}) {
            r = Run({"hostcrypt", "sm2", "verify", "--key", Path(key), "--sig", sig, "--in",
                     Path("msg")});
            EXPECT_EQ(r.status, 0) << key << ": " << r.err;
            EXPECT_EQ(r.out, "valid\n");
        }
        Write("other", std::string("another message"));
        r = Run({"hostcrypt", "sm2", "verify", "--key", Path("pub.pem"), "--sig", sig, "--in",
                 Path("other")});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "invalid\n");
    }
}

// OpenSSL's own decoder reads the tool's DER signature as exactly one
// SEQUENCE of two INTEGERs, and the r and s it finds, in the 64-byte layout,
// verify: the DER form carries the signature unchanged.
TEST_F(Sm2Formats, DerSignatureDecodesWithOpenSslToTheRawLayout) {
    PemKeyPair();
    CommandResult r = Run({"hostcrypt", "sm2", "sign", "--key", Path("key.pem"), "--format", "der",
                           "--in", Path("msg"), "--out", Path("sig.der")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> der = Read("sig.der");
    const unsigned char* p = der.data();
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
    ASSERT_NE(sig, nullptr);
    EXPECT_EQ(p, der.data() + der.size()) << "trailing bytes after the DER signature";
    std::vector<uint8_t> rs(64);
    ASSERT_EQ(BN_bn2binpad(ECDSA_SIG_get0_r(sig), rs.data(), 32), 32);
    ASSERT_EQ(BN_bn2binpad(ECDSA_SIG_get0_s(sig), rs.data() + 32, 32), 32);
    ECDSA_SIG_free(sig);
    Write("sig.raw", rs);
    r = Run({"hostcrypt", "sm2", "verify", "--key", Path("pub.pem"), "--sig", Path("sig.raw"),
             "--in", Path("msg")});
    EXPECT_EQ(r.status, 0) << r.err;
}

// Both ciphertext forms decrypt, for empty, short and long messages, from a
// raw file and from hex text; the DER form carries C1's coordinates, C3 and
// C2 in GM/T 0009 order.
TEST_F(Sm2Formats, BothCiphertextFormsDecryptForEveryLength) {
    PemKeyPair();
    for (std::size_t len : {std::size_t{0}, std::size_t{1}, std::size_t{33}, std::size_t{1000},
                            std::size_t{SM2_MAX_PLAINTEXT_LENGTH}}) {
        const Bytes message = PseudoRandom(len, static_cast<uint32_t>(len));
        Write("plain", message);
        for (const char* format : {"c1c2c3", "der"}) {
            SCOPED_TRACE(std::string(format) + ", " + std::to_string(len) + " bytes");
            CommandResult r = Run({"hostcrypt", "sm2", "encrypt", "--key", Path("pub.pem"),
                                   "--format", format, "--in", Path("plain"), "--out", Path("ct")});
            ASSERT_EQ(r.status, 0) << r.err;
            const std::vector<uint8_t> ct = Read("ct");
            if (std::string(format) == "c1c2c3") {
                ASSERT_EQ(ct.size(), len + 97);
                EXPECT_EQ(ct[0], 0x04);
            } else {
                EXPECT_EQ(ct[0], 0x30);
            }
            r = Run({"hostcrypt", "sm2", "decrypt", "--key", Path("key.pem"), "--in", Path("ct"),
                     "--out", Path("back")});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(Read("back"), message);
            if (len > 1000) continue;  // hex on standard output: the short cases suffice
            r = Run({"hostcrypt", "sm2", "encrypt", "--key", Path("pub.pem"), "--format", format,
                     "--in", Path("plain")});
            ASSERT_EQ(r.status, 0) << r.err;
            Write("ct.hex", r.out);
            r = Run({"hostcrypt", "sm2", "decrypt", "--key", Path("key.pem"), "--in",
                     Path("ct.hex"), "--out", Path("back")});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(Read("back"), message);
        }
    }
}

// The library's own layouts still work as before: hex on the command line,
// raw and hex files.
TEST_F(Sm2Formats, HexAndRawKeysStillWork) {
    const CommandResult gen = Run({"hostcrypt", "sm2", "keygen"});
    ASSERT_EQ(gen.status, 0) << gen.err;
    const std::string privHex = gen.out.substr(gen.out.find("private: ") + 9, 64);
    const std::string pubHex = gen.out.substr(gen.out.find("public:  ") + 9, 128);
    Write("priv.raw", FromHex(privHex));
    Write("pub.hex", pubHex + "\n");
    CommandResult r = Run({"hostcrypt", "sm2", "sign", "--key", Path("priv.raw"), "--in",
                           Path("msg"), "--out", Path("sig")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Run(
        {"hostcrypt", "sm2", "verify", "--key", pubHex, "--sig", Path("sig"), "--in", Path("msg")});
    EXPECT_EQ(r.status, 0) << r.err;
    r = Run({"hostcrypt", "sm2", "verify", "--key", Path("pub.hex"), "--sig", Path("sig"), "--in",
             Path("msg")});
    EXPECT_EQ(r.status, 0) << r.err;
}

// Keys written by OpenSSL in every form it offers load; the fixtures are one
// key pair in several forms, so one signature verifies under each public form.
TEST_F(Sm2Formats, OpenSslKeyFormsLoad) {
    for (const char* privateForm :
         {"sm2_private.pem", "sm2_private_sec1.pem", "sm2_private_ec_label.pem"}) {
        SCOPED_TRACE(privateForm);
        CommandResult r = Run({"hostcrypt", "sm2", "sign", "--key", Fixture(privateForm),
                               "--format", "der", "--in", Path("msg"), "--out", Path("sig")});
        ASSERT_EQ(r.status, 0) << r.err;
        for (const char* publicForm : {"sm2_public.pem", "sm2_cert.pem", "sm2_private.pem"}) {
            r = Run({"hostcrypt", "sm2", "verify", "--key", Fixture(publicForm), "--sig",
                     Path("sig"), "--in", Path("msg")});
            EXPECT_EQ(r.status, 0) << publicForm << ": " << r.err;
        }
    }
}

}  // namespace
}  // namespace hctest
