// SPDX-License-Identifier: Apache-2.0
// The sm2 command against OpenSSL's command line, both ways, with the default
// identity: keys made by either load in the other, signatures made by either
// verify in the other, ciphertexts made by either decrypt in the other.
#include "test_util.h"
#include "tool_runner.h"

namespace hctest {
namespace {

const char kDistId[] = "distid:1234567812345678";

class Sm2OpenSslInterop : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        if (!HaveTool()) GTEST_SKIP() << "the hostcrypt command is not built";
        if (!HaveOpenSsl()) GTEST_SKIP() << "the openssl command is not installed";
        Write("msg", PseudoRandom(300, 14));
    }

    void Ok(const std::vector<std::string>& argv) {
        const CommandResult r = Run(argv);
        ASSERT_EQ(r.status, 0) << argv[0] << " " << argv[1] << ": " << r.err << r.out;
    }

    // An OpenSSL key pair: PKCS#8 and public key info, PEM and DER.
    void TheirKeys() {
        Ok({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:SM2", "-out",
            Path("their.pem")});
        Ok({"openssl", "pkey", "-in", Path("their.pem"), "-pubout", "-out", Path("their_pub.pem")});
        Ok({"openssl", "pkey", "-in", Path("their.pem"), "-outform", "DER", "-out",
            Path("their.der")});
        Ok({"openssl", "pkey", "-in", Path("their.pem"), "-pubout", "-outform", "DER", "-out",
            Path("their_pub.der")});
    }
    void OurKeys() {
        Ok({"hostcrypt", "sm2", "keygen", "--format", "pem", "--private", Path("our.pem"),
            "--public", Path("our_pub.pem")});
    }

    void TheyVerify(const std::string& pub, const std::string& sig) {
        const CommandResult r =
            Run({"openssl", "pkeyutl", "-verify", "-rawin", "-digest", "sm3", "-pubin", "-inkey",
                 pub, "-in", Path("msg"), "-sigfile", sig, "-pkeyopt", kDistId});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("Signature Verified Successfully"), std::string::npos) << r.out;
    }
    void WeVerify(const std::string& pub, const std::string& sig) {
        const CommandResult r =
            Run({"hostcrypt", "sm2", "verify", "--key", pub, "--sig", sig, "--in", Path("msg")});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "valid\n");
    }
};

TEST_F(Sm2OpenSslInterop, OurSignatureVerifiesThereWithTheirKeys) {
    TheirKeys();
    for (const char* key : {"their.pem", "their.der"}) {
        SCOPED_TRACE(key);
        Ok({"hostcrypt", "sm2", "sign", "--key", Path(key), "--format", "der", "--in", Path("msg"),
            "--out", Path("sig.der")});
        TheyVerify(Path("their_pub.pem"), Path("sig.der"));
    }
}

TEST_F(Sm2OpenSslInterop, TheirSignatureVerifiesHereWithTheirPublicKey) {
    TheirKeys();
    Ok({"openssl", "pkeyutl", "-sign", "-rawin", "-digest", "sm3", "-inkey", Path("their.pem"),
        "-in", Path("msg"), "-out", Path("sig.der"), "-pkeyopt", kDistId});
    for (const char* key : {"their_pub.pem", "their_pub.der", "their.pem"}) {
        SCOPED_TRACE(key);
        WeVerify(Path(key), Path("sig.der"));
    }
    // A certificate OpenSSL issued for the key carries the same public key.
    Ok({"openssl", "req", "-x509", "-new", "-key", Path("their.pem"), "-subj", "/CN=interop",
        "-days", "2", "-sm3", "-sigopt", kDistId, "-out", Path("cert.pem")});
    Ok({"openssl", "x509", "-in", Path("cert.pem"), "-outform", "DER", "-out", Path("cert.der")});
    for (const char* cert : {"cert.pem", "cert.der"}) {
        SCOPED_TRACE(cert);
        WeVerify(Path(cert), Path("sig.der"));
    }
}

TEST_F(Sm2OpenSslInterop, TheirCiphertextDecryptsHere) {
    TheirKeys();
    for (std::size_t len : {std::size_t{1}, std::size_t{32}, std::size_t{300}}) {
        SCOPED_TRACE(len);
        Write("plain", PseudoRandom(len, static_cast<uint32_t>(len)));
        Ok({"openssl", "pkeyutl", "-encrypt", "-pubin", "-inkey", Path("their_pub.pem"), "-in",
            Path("plain"), "-out", Path("ct.der")});
        Ok({"hostcrypt", "sm2", "decrypt", "--key", Path("their.pem"), "--in", Path("ct.der"),
            "--out", Path("back")});
        EXPECT_EQ(Read("back"), Read("plain"));
    }
}

TEST_F(Sm2OpenSslInterop, OurCiphertextDecryptsThere) {
    TheirKeys();
    for (std::size_t len : {std::size_t{1}, std::size_t{32}, std::size_t{300}}) {
        SCOPED_TRACE(len);
        Write("plain", PseudoRandom(len, static_cast<uint32_t>(len + 1)));
        Ok({"hostcrypt", "sm2", "encrypt", "--key", Path("their_pub.pem"), "--format", "der",
            "--in", Path("plain"), "--out", Path("ct.der")});
        Ok({"openssl", "pkeyutl", "-decrypt", "-inkey", Path("their.pem"), "-in", Path("ct.der"),
            "-out", Path("back")});
        EXPECT_EQ(Read("back"), Read("plain"));
    }
}

TEST_F(Sm2OpenSslInterop, OurPemKeysLoadThere) {
    OurKeys();
    Ok({"openssl", "pkey", "-in", Path("our.pem"), "-check", "-noout"});
    Ok({"openssl", "pkey", "-pubin", "-in", Path("our_pub.pem"), "-noout"});
    // Their public key derived from our private key file is our public key file.
    const CommandResult derived = Run({"openssl", "pkey", "-in", Path("our.pem"), "-pubout"});
    ASSERT_EQ(derived.status, 0) << derived.err;
    const Bytes ours = Read("our_pub.pem");
    EXPECT_EQ(derived.out, std::string(ours.begin(), ours.end()));
    // They sign with our private key and we verify, and the other way round.
    Ok({"openssl", "pkeyutl", "-sign", "-rawin", "-digest", "sm3", "-inkey", Path("our.pem"), "-in",
        Path("msg"), "-out", Path("their_sig.der"), "-pkeyopt", kDistId});
    WeVerify(Path("our_pub.pem"), Path("their_sig.der"));
    Ok({"hostcrypt", "sm2", "sign", "--key", Path("our.pem"), "--format", "der", "--in",
        Path("msg"), "--out", Path("our_sig.der")});
    TheyVerify(Path("our_pub.pem"), Path("our_sig.der"));
    // They encrypt to our public key file and we decrypt with our private one.
    Ok({"openssl", "pkeyutl", "-encrypt", "-pubin", "-inkey", Path("our_pub.pem"), "-in",
        Path("msg"), "-out", Path("ct.der")});
    Ok({"hostcrypt", "sm2", "decrypt", "--key", Path("our.pem"), "--in", Path("ct.der"), "--out",
        Path("back")});
    EXPECT_EQ(Read("back"), Read("msg"));
}

}  // namespace
}  // namespace hctest
