// SPDX-License-Identifier: Apache-2.0
// hostcrypt x509 FILE...: prints each certificate of PEM or DER files.  Each
// PEM block is parsed on its own, so that one certificate the parser does not
// take leaves the others of a bundle listed.
#include <mbedtls/asn1.h>
#include <mbedtls/pem.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "certificate_walk.h"
#include "hostcrypt/hostcrypt.h"
#include "tool.h"
#include "x509_describe.h"

namespace {

using tool::x509::CertificateFacts;

const char kUsage[] =
    "usage: hostcrypt x509 FILE...\n"
    "Lists the certificates of each FILE ('-' for standard input): one DER\n"
    "certificate, or PEM text with any number of blocks, each parsed on its own.\n"
    "For each certificate that x509parse_crt reads (RSA keys with a PKCS#1 RSA\n"
    "signature): version, serial, issuer, subject, validity, key size and\n"
    "signature algorithm.  An SM2 certificate is shown as far as the tool reads\n"
    "it (subject, validity, the SM2 public key X || Y), marked as not parsed by\n"
    "x509parse_crt; any other certificate that x509parse_crt does not take gets\n"
    "one line naming its algorithms.  Blocks that are not certificates are\n"
    "skipped with a note on standard error.\n"
    "Exits 0 when every certificate was read, 1 when some certificate or file\n"
    "could not be read (each such one is named on standard error).\n";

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

void PrintSm2Certificate(const std::string& file, int index, const CertificateFacts& f,
                         int32_t rc) {
    using namespace tool::x509;
    const x509_buf serial{MBEDTLS_ASN1_INTEGER, static_cast<int32_t>(f.serial.size()),
                          const_cast<unsigned char*>(f.serial.data())};
    std::printf("%s: certificate %d: SM2, not parsed by x509parse_crt: %s\n", file.c_str(), index,
                DescribeResult(rc).c_str());
    std::printf("  version:    %d\n", f.version);
    std::printf("  serial:     %s\n", SerialText(serial).c_str());
    std::printf("  issuer:     %s\n", f.issuer.c_str());
    std::printf("  subject:    %s\n", f.subject.c_str());
    std::printf("  valid from: %s\n", TimeText(f.validFrom).c_str());
    std::printf("  valid to:   %s\n", TimeText(f.validTo).c_str());
    std::printf("  key:        SM2 public key %s\n", tool::ToHex(f.sm2Public, 64).c_str());
    std::printf("  signature:  %s\n", f.signatureAlgorithm.c_str());
}

// One certificate: through x509parse_crt, else through the tool's own reading
// of the DER (`der`, when the input was decoded).  False when it could not be
// read at all.
bool ShowCertificate(const std::string& file, int index, const uint8_t* input, std::size_t size,
                     const std::vector<uint8_t>& der) {
    x509_cert chain{};
    const uint8_t empty = 0;
    const int32_t rc =
        x509parse_crt(&chain, size == 0 ? &empty : input, static_cast<int32_t>(size));
    if (rc == 0 && chain.version != 0) PrintCertificate(file, index, chain);
    hostcrypt_x509_free(&chain);
    if (rc == 0) return true;
    CertificateFacts facts;
    std::string why;
    if (!der.empty() && (rc == HC_X509_ERR_UNKNOWN_SIG_ALG || rc == HC_X509_ERR_UNKNOWN_PK_ALG ||
                         rc == HC_X509_ERR_SIG_MISMATCH)) {
        if (tool::x509::WalkCertificate(der, facts, why)) {
            if (facts.sm2Key) {
                PrintSm2Certificate(file, index, facts, rc);
            } else {
                std::printf(
                    "%s: certificate %d: not parsed by x509parse_crt: %s: signature %s, key "
                    "%s; subject %s\n",
                    file.c_str(), index, tool::x509::DescribeResult(rc).c_str(),
                    facts.signatureAlgorithm.c_str(), facts.keyAlgorithm.c_str(),
                    facts.subject.c_str());
            }
            return true;
        }
    }
    std::fflush(stdout);
    tool::Fail(file + ": certificate " + std::to_string(index) + ": error " +
               tool::x509::DescribeResult(rc) + (why.empty() ? "" : "; " + why));
    return false;
}

// The DER inside one PEM block (text from its BEGIN line to its END line).
std::vector<uint8_t> PemContent(const std::string& block, const std::string& label) {
    const std::string header = "-----BEGIN " + label + "-----";
    const std::string footer = "-----END " + label + "-----";
    mbedtls_pem_context pem;
    mbedtls_pem_init(&pem);
    std::size_t used = 0;
    std::vector<uint8_t> der;
    if (mbedtls_pem_read_buffer(&pem, header.c_str(), footer.c_str(),
                                reinterpret_cast<const unsigned char*>(block.c_str()), nullptr, 0,
                                &used) == 0)
        der.assign(pem.buf, pem.buf + pem.buflen);
    mbedtls_pem_free(&pem);
    return der;
}

bool IsCertificateLabel(const std::string& label) {
    return label == "CERTIFICATE" || label == "X509 CERTIFICATE";
}

struct PemBlock {
    std::string label;  // empty when the BEGIN line is cut off
    std::string text;   // from the BEGIN line through the END line's line end
    bool complete = false;
};

// The block whose BEGIN line is at `at`; `next` is where the search goes on.
PemBlock ReadPemBlock(const std::string& text, std::size_t at, std::size_t& next) {
    static const char kBegin[] = "-----BEGIN ";
    PemBlock block;
    const std::size_t labelStart = at + sizeof kBegin - 1;
    const std::size_t labelEnd = text.find("-----", labelStart);
    next = std::string::npos;
    if (labelEnd == std::string::npos) return block;
    block.label = text.substr(labelStart, labelEnd - labelStart);
    const std::size_t footer = text.find("-----END " + block.label + "-----", labelEnd);
    if (footer == std::string::npos) return block;
    std::size_t blockEnd = text.find('\n', footer);
    blockEnd = blockEnd == std::string::npos ? text.size() : blockEnd + 1;
    block.text = text.substr(at, blockEnd - at);
    block.complete = true;
    next = text.find(kBegin, blockEnd);
    return block;
}

// One certificate block: "CERTIFICATE" goes to the parser as PEM, the other
// certificate labels as the DER inside.
bool ShowCertificateBlock(const std::string& path, int index, const PemBlock& block) {
    const std::vector<uint8_t> der = PemContent(block.text, block.label);
    if (block.label == "CERTIFICATE")
        return ShowCertificate(path, index, reinterpret_cast<const uint8_t*>(block.text.data()),
                               block.text.size(), der);
    if (!der.empty()) return ShowCertificate(path, index, der.data(), der.size(), der);
    std::fflush(stdout);
    tool::Fail(path + ": certificate " + std::to_string(index) + ": damaged PEM block \"" +
               block.label + "\"");
    return false;
}

// PEM text: every block on its own.  False when some certificate could not be read.
bool ShowPemBlocks(const std::string& path, const std::string& text) {
    bool ok = true;
    int index = 0, blocks = 0;
    for (std::size_t at = text.find("-----BEGIN "); at != std::string::npos;) {
        ++blocks;
        std::size_t next = std::string::npos;
        const PemBlock block = ReadPemBlock(text, at, next);
        std::fflush(stdout);
        if (!block.complete) {
            tool::Fail(path + ": PEM block " + std::to_string(blocks) + " has no end line");
            return false;
        }
        if (IsCertificateLabel(block.label)) {
            ok = ShowCertificateBlock(path, ++index, block) && ok;
        } else {
            std::fprintf(stderr,
                         "hostcrypt: %s: PEM block %d is \"%s\", not a certificate; skipped\n",
                         path.c_str(), blocks, block.label.c_str());
        }
        at = next;
    }
    return ok;
}

// Returns true when every certificate of the file was read.
bool ShowFile(const std::string& path) {
    std::vector<uint8_t> data;
    std::string error;
    if (!tool::ReadFile(path, data, error)) {
        tool::Fail(error);
        return false;
    }
    if (data.size() > 0x7FFFFFFFu) {
        tool::Fail(path + ": file too large");
        return false;
    }
    const std::string text(data.begin(), data.end());
    const std::size_t nul = text.find('\0');
    if (text.substr(0, nul).find("-----BEGIN ") != std::string::npos)
        return ShowPemBlocks(path, text.substr(0, nul));
    return ShowCertificate(path, 1, data.data(), data.size(), data);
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

const tool::CommandRegistration kCommand({"x509", "list the certificates of PEM or DER files",
                                          kUsage, Run});

}  // namespace
