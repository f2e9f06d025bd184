// hostcrypt x509 FILE...: prints each certificate of PEM or DER files, or the
// parser's result code and its meaning.
#include <cstdio>
#include <string>
#include <vector>

#include "hostcrypt/hostcrypt.h"
#include "tool.h"
#include "x509_describe.h"

namespace {

// Reads each file whole, parses it into a linked list of certificates, and prints those followed
// by the error, if there was one. A file that fails does not stop the ones after it; it only makes
// the exit status 1.
const char kUsage[] =
    "usage: hostcrypt x509 FILE...\n"
    "Parses each FILE ('-' for standard input) as one DER certificate or as PEM\n"
    "text with one or more certificates, and prints for each certificate its\n"
    "version, serial, issuer, subject, validity, key size and signature\n"
    "algorithm.  Where parsing stops, prints the result code and its meaning.\n"
    "Only RSA certificates with a PKCS#1 RSA signature are accepted.\n"
    "Exits 0 when every certificate of every file parsed, 1 otherwise.\n";

void PrintCertificate(const std::string& file, int index, const x509_cert& c) {
    using namespace tool::x509;
    std::printf("%s: certificate %d\n", file.c_str(), index);
    std::printf("  version:    %d\n", static_cast<int>(c.version));
    std::printf("  serial:     %s\n", SerialText(c.serial).c_str());
    std::printf("  issuer:     %s\n", NameText(c.issuer).c_str());
    std::printf("  subject:    %s\n", NameText(c.subject).c_str());
    std::printf("  valid from: %s\n", TimeText(c.valid_from).c_str());
    std::printf("  valid to:   %s\n", TimeText(c.valid_to).c_str());
    std::printf("  key:        RSA %d bits\n", KeyBits(c.rsa));
    std::printf("  signature:  %s\n", SignatureName(c.sig_alg).c_str());
}

// Returns true when every certificate of the file parsed.
bool ShowFile(const std::string& path) {
    std::vector<uint8_t> data;
    std::string error;
    if (!tool::ReadFile(path, data, error)) {
        tool::Fail(error);
        return false;
    }
    // The parser takes the length as int32_t, so a larger size would not survive the cast below.
    if (data.size() > 0x7FFFFFFFu) {
        tool::Fail(path + ": file too large");
        return false;
    }
    x509_cert chain{};
    // data() of an empty vector may be null; this gives the parser a valid pointer to go with
    // length 0.
    const uint8_t empty = 0;
    const int32_t rc = x509parse_crt(&chain, data.empty() ? &empty : data.data(),
                                     static_cast<int32_t>(data.size()));
    int index = 0;
    // The list starts in `chain` itself, so even with nothing parsed there is one node. Version 0
    // marks such an unfilled node, which is skipped and not counted.
    for (const x509_cert* c = &chain; c != nullptr; c = c->next)
        if (c->version != 0) PrintCertificate(path, ++index, *c);
    // Only after the loop, which still follows the `next` pointers.
    hostcrypt_x509_free(&chain);
    if (rc != 0) {
        // Counts on from the certificates printed: after two good ones the error is reported for
        // certificate 3.
        std::printf("%s: certificate %d: error %s\n", path.c_str(), index + 1,
                    tool::x509::DescribeResult(rc).c_str());
        return false;
    }
    return true;
}

int Run(int argc, char** argv) {
    if (tool::WantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2) return tool::Fail("x509 needs at least one file (see hostcrypt x509 --help)");
    bool ok = true;
    // ShowFile stands first so that it still runs once `ok` is false.
    for (int i = 1; i < argc; ++i) ok = ShowFile(argv[i]) && ok;
    return ok ? 0 : 1;
}

const tool::CommandRegistration kCommand({"x509", "print the certificates of PEM or DER files",
                                          kUsage, Run});

}  // namespace
