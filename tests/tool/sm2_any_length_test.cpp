// SPDX-License-Identifier: Apache-2.0
// sm2 sign and verify on messages beyond the 16-bit lengths of the message
// exports (streamed through the identity-prefixed SM3 start), with another
// signer identity than the default; checked against OpenSSL both ways.  And
// the one limit that stays: encryption's 16-bit ciphertext length.
#include "test_util.h"
#include "tool_runner.h"

namespace hctest {
namespace {

class Sm2AnyLength : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        if (!HaveTool()) GTEST_SKIP() << "the hostcrypt command is not built";
    }

    // Our signature, in DER, of `msg` with `id` (empty: the default, no --id).
    CommandResult WeSign(const std::string& key, const std::string& id, const std::string& out) {
        std::vector<std::string> argv = {"hostcrypt", "sm2",      "sign",   "--key",
                                         key,         "--format", "der",    "--in",
                                         Path("msg"), "--out",    Path(out)};
        if (!id.empty()) {
            argv.push_back("--id");
            argv.push_back(id);
        }
        return Run(argv);
    }
    CommandResult WeVerify(const std::string& pub, const std::string& id, const std::string& sig) {
        std::vector<std::string> argv = {"hostcrypt", "sm2",     "verify", "--key",    pub,
                                         "--sig",     Path(sig), "--in",   Path("msg")};
        if (!id.empty()) {
            argv.push_back("--id");
            argv.push_back(id);
        }
        return Run(argv);
    }
    CommandResult TheySign(const std::string& key, const std::string& id, const std::string& out) {
        return Run({"openssl", "pkeyutl", "-sign", "-rawin", "-digest", "sm3", "-inkey", key, "-in",
                    Path("msg"), "-out", Path(out), "-pkeyopt", "distid:" + id});
    }
    CommandResult TheyVerify(const std::string& pub, const std::string& id,
                             const std::string& sig) {
        return Run({"openssl", "pkeyutl", "-verify", "-rawin", "-digest", "sm3", "-pubin", "-inkey",
                    pub, "-in", Path("msg"), "-sigfile", Path(sig), "-pkeyopt", "distid:" + id});
    }
};

const char kDefaultId[] = "1234567812345678";

// Lengths around and far beyond 65535, with the default identity and others
// (one of 100 bytes, more than the 16 bytes of the default).
TEST_F(Sm2AnyLength, SignaturesInteroperateWithOpenSslAtAnyLengthAndIdentity) {
    if (!HaveOpenSsl()) GTEST_SKIP() << "the openssl command is not installed";
    const std::string key = Fixture("sm2_private.pem"), pub = Fixture("sm2_public.pem");
    const std::string longId(100, 'i');
    const struct {
        std::size_t length;
        std::string id;  // empty: no --id
        std::string openSslId;
    } cases[] = {
        {0, "", kDefaultId},
        {65535, "", kDefaultId},
        {65536, "", kDefaultId},
        {1 << 20, "", kDefaultId},
        {3 * 65536 + 7, "alice@example.org", "alice@example.org"},
        {1000, kDefaultId, kDefaultId},
        {1000, longId, longId},
        {70000, "A", "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " bytes, id '" + c.openSslId + "'");
        Write("msg", PseudoRandom(c.length, static_cast<uint32_t>(c.length)));
        CommandResult r = WeSign(key, c.id, "ours.sig");
        ASSERT_EQ(r.status, 0) << r.err;
        r = TheyVerify(pub, c.openSslId, "ours.sig");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        r = WeVerify(pub, c.id, "ours.sig");
        EXPECT_EQ(r.out, "valid\n") << r.err;

        r = TheySign(key, c.openSslId, "theirs.sig");
        ASSERT_EQ(r.status, 0) << r.err;
        r = WeVerify(pub, c.id, "theirs.sig");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "valid\n");
    }
}

// The identity takes part: a signature under one identity is invalid under
// another, here and in OpenSSL; and so is a changed last byte of a long message.
TEST_F(Sm2AnyLength, AnotherIdentityOrAChangedByteMakesTheSignatureInvalid) {
    const std::string key = Fixture("sm2_private.pem"), pub = Fixture("sm2_public.pem");
    std::vector<uint8_t> message = PseudoRandom(200000, 5);
    Write("msg", message);
    ASSERT_EQ(WeSign(key, "alice", "alice.sig").status, 0);
    CommandResult r = WeVerify(pub, "bob", "alice.sig");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "invalid\n");
    EXPECT_EQ(WeVerify(pub, "", "alice.sig").out, "invalid\n") << "the default identity differs";
    if (HaveOpenSsl()) {
        EXPECT_NE(TheyVerify(pub, "bob", "alice.sig").status, 0);
    }
    message.back() ^= 1;
    Write("msg", message);
    EXPECT_EQ(WeVerify(pub, "alice", "alice.sig").out, "invalid\n");
}

// The default identity in full and no --id sign alike: the signatures are
// random, so each verifies under the other spelling.
TEST_F(Sm2AnyLength, NoIdIsTheDefaultIdentity) {
    const std::string key = Fixture("sm2_private.pem"), pub = Fixture("sm2_public.pem");
    Write("msg", PseudoRandom(100, 9));
    ASSERT_EQ(WeSign(key, "", "plain.sig").status, 0);
    ASSERT_EQ(WeSign(key, kDefaultId, "explicit.sig").status, 0);
    EXPECT_EQ(WeVerify(pub, kDefaultId, "plain.sig").out, "valid\n");
    EXPECT_EQ(WeVerify(pub, "", "explicit.sig").out, "valid\n");
}

// A key file without its public half signs too: the point is derived.
TEST_F(Sm2AnyLength, AKeyWithoutItsPublicHalfSignsAsTheFullOne) {
    const std::string pub = Fixture("sm2_public.pem");
    Write("msg", PseudoRandom(70000, 2));
    for (const char* key : {"sm2_private_no_public.pem", "sm2_private_sec1.pem"}) {
        SCOPED_TRACE(key);
        ASSERT_EQ(WeSign(Fixture(key), "", "s.sig").status, 0);
        EXPECT_EQ(WeVerify(pub, "", "s.sig").out, "valid\n");
    }
}

TEST_F(Sm2AnyLength, IdentitiesLongerThanTheirBitLengthFieldAreRefused) {
    Write("msg", "m");
    const CommandResult r = WeSign(Fixture("sm2_private.pem"), std::string(8192, 'x'), "s.sig");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--id has 8192 bytes; an identity is at most 8191"), std::string::npos)
        << r.err;
    EXPECT_EQ(WeSign(Fixture("sm2_private.pem"), std::string(8191, 'x'), "s.sig").status, 0);
}

// Encryption keeps its limit, said in one line; the largest message goes
// through and comes back.
TEST_F(Sm2AnyLength, EncryptionRefusesMessagesItsCiphertextCannotHold) {
    const std::string key = Fixture("sm2_private.pem"), pub = Fixture("sm2_public.pem");
    Write("msg", PseudoRandom(65439, 4));
    CommandResult r = Run(
        {"hostcrypt", "sm2", "encrypt", "--key", pub, "--in", Path("msg"), "--out", Path("ct")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "hostcrypt: SM2 encryption takes at most 65438 bytes (the ciphertext's length is 16 "
              "bits); this message has 65439\n");
    Write("msg", PseudoRandom(65438, 4));
    r = Run(
        {"hostcrypt", "sm2", "encrypt", "--key", pub, "--in", Path("msg"), "--out", Path("ct")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Read("ct").size(), 65535u);
    r = Run(
        {"hostcrypt", "sm2", "decrypt", "--key", key, "--in", Path("ct"), "--out", Path("back")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Read("back"), Read("msg"));
}

}  // namespace
}  // namespace hctest
