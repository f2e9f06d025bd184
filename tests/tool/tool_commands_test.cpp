// SPDX-License-Identifier: Apache-2.0
// hostcrypt --version, hostcrypt speed and the --progress flags, as a script
// sees them (standard error is not a terminal here, so no progress line).
#include <mbedtls/version.h>
#include <openssl/opensslv.h>

#include <sstream>

#include "test_util.h"
#include "tool_runner.h"

namespace hctest {
namespace {

class ToolCommands : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        if (!HaveTool()) GTEST_SKIP() << "the hostcrypt command is not built";
    }
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The first word of every line.
std::vector<std::string> RowNames(const std::string& text) {
    std::vector<std::string> names;
    for (const std::string& line : Lines(text)) names.push_back(line.substr(0, line.find(' ')));
    return names;
}

bool Contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

TEST_F(ToolCommands, VersionNamesTheLibraryAndTheBackendsItWasBuiltWith) {
    const CommandResult r = Run({"hostcrypt", "--version"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
#ifdef _WIN32
    const std::string library = "hostcrypt.dll";
#else
    const std::string library = std::string("libhostcrypt.so.") + HC_PROJECT_VERSION_MAJOR;
#endif
    EXPECT_EQ(lines[0], std::string("hostcrypt ") + HC_PROJECT_VERSION + ", library " + library);
    EXPECT_EQ(lines[1], std::string("built with ") + MBEDTLS_VERSION_STRING_FULL +
                            " and " OPENSSL_VERSION_TEXT);
}

// Every family has its rows: the block table, then the public-key tables.
TEST_F(ToolCommands, SpeedPrintsEveryAlgorithmFamily) {
    const CommandResult r = Run({"hostcrypt", "speed", "--seconds", "0.01"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no progress line when standard error is not a terminal";
    const std::vector<std::string> rows = RowNames(r.out);
    for (const char* name :
         {"md2", "md5", "sha1", "sha256", "sha384", "sha512", "sm3", "aes-128-cbc", "aes-192-cbc",
          "aes-256-cbc", "des-cbc", "des3-cbc", "rc2-cbc", "rc4", "rand", "type"})
        EXPECT_TRUE(Contains(rows, name)) << name << " missing in:\n" << r.out;
    EXPECT_NE(r.out.find("1000s of bytes per second"), std::string::npos);
    for (const char* label : {"rsa 1024 bits", "rsa 2048 bits", "sm2 256 bits"}) {
        std::size_t count = 0;
        for (const std::string& line : Lines(r.out)) count += line.rfind(label, 0) == 0;
        EXPECT_EQ(count, 3u) << label << ": a sign/verify, an encrypt/decrypt and a keygen row";
    }
    for (const char* header : {"sign/s", "verify/s", "encrypt/s", "decrypt/s", "keygen/s"})
        EXPECT_NE(r.out.find(header), std::string::npos) << header;
}

TEST_F(ToolCommands, SpeedRunsOnlyWhatIsNamed) {
    const CommandResult r = Run({"hostcrypt", "speed", "--seconds", "0.01", "sha256", "cipher"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> rows = RowNames(r.out);
    EXPECT_TRUE(Contains(rows, "sha256"));
    EXPECT_TRUE(Contains(rows, "rc4"));
    EXPECT_FALSE(Contains(rows, "sha1"));
    EXPECT_FALSE(Contains(rows, "rsa"));
    EXPECT_FALSE(Contains(rows, "sm2"));
}

TEST_F(ToolCommands, SpeedRefusesWhatItDoesNotKnow) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"speed", "sha3"}, "unknown algorithm 'sha3'"},
        {{"speed", "--seconds", "0"}, "--seconds takes a number from 0.01 to 60"},
        {{"speed", "--seconds", "abc"}, "--seconds takes a number"},
        {{"speed", "--seconds"}, "--seconds needs a value"},
        {{"speed", "--fast"}, "unknown option '--fast'"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {"hostcrypt"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CommandResult r = Run(argv);
        EXPECT_EQ(r.status, 1) << c.says;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("hostcrypt: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    }
}

// --progress changes nothing when standard error is not a terminal.
TEST_F(ToolCommands, ProgressFlagsKeepOutputsWhenNotOnATerminal) {
    Write("data", PseudoRandom(200000, 7));
    CommandResult plain = Run({"hostcrypt", "digest", "sha256", Path("data")});
    CommandResult shown = Run({"hostcrypt", "digest", "--progress", "sha256", Path("data")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, plain.out);
    EXPECT_EQ(shown.err, "");

    const std::string key = std::string(32, '1');
    const std::string iv = std::string(32, '2');
    plain = Run({"hostcrypt", "enc", "-m", "aes-128-cbc-pad", "-k", key, "-v", iv, "-i",
                 Path("data"), "-o", Path("a")});
    shown = Run({"hostcrypt", "enc", "--progress", "-m", "aes-128-cbc-pad", "-k", key, "-v", iv,
                 "-i", Path("data"), "-o", Path("b")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.err, "");
    EXPECT_EQ(Read("a"), Read("b"));
    shown = Run({"hostcrypt", "dec", "--progress", "-m", "aes-128-cbc-pad", "-k", key, "-v", iv,
                 "-i", Path("b"), "-o", Path("back")});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(Read("back"), Read("data"));

    shown = Run({"hostcrypt", "rsa", "keygen", "--bits", "1024", "--progress", Path("k.pem")});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.err, "");
    EXPECT_FALSE(Read("k.pem").empty());
}

}  // namespace
}  // namespace hctest
