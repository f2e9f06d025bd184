// SPDX-License-Identifier: Apache-2.0
#include "x509_describe.h"

#include <cstdio>
#include <cstring>

namespace tool::x509 {
namespace {

std::string Hex(int32_t v) {
    char buf[16];
    const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    std::snprintf(buf, sizeof buf, "%s0x%X", v < 0 ? "-" : "", static_cast<unsigned>(magnitude));
    return buf;
}

const char* ClassText(int32_t cls) {
    switch (cls) {
        case HC_X509_ERR_INVALID_PEM:
            return "invalid PEM";
        case HC_X509_ERR_INVALID_FORMAT:
            return "invalid format";
        case HC_X509_ERR_INVALID_VERSION:
            return "invalid version";
        case HC_X509_ERR_INVALID_SERIAL:
            return "invalid serial";
        case HC_X509_ERR_INVALID_ALG:
            return "invalid algorithm identifier";
        case HC_X509_ERR_INVALID_NAME:
            return "invalid name";
        case HC_X509_ERR_INVALID_DATE:
            return "invalid date";
        case HC_X509_ERR_INVALID_PUBKEY:
            return "invalid public key";
        case HC_X509_ERR_INVALID_SIGNATURE:
            return "invalid signature";
        case HC_X509_ERR_INVALID_EXTENSIONS:
            return "invalid extensions";
        case HC_X509_ERR_UNKNOWN_VERSION:
            return "unsupported version";
        case HC_X509_ERR_UNKNOWN_SIG_ALG:
            return "unsupported signature algorithm";
        case HC_X509_ERR_UNKNOWN_PK_ALG:
            return "unsupported public key algorithm";
        case HC_X509_ERR_SIG_MISMATCH:
            return "signature algorithm mismatch";
        default:
            return nullptr;
    }
}

const char* LowerText(int32_t cls, int32_t low) {
    if (cls == HC_X509_ERR_INVALID_PEM) {
        switch (low) {
            case HC_BASE64_ERR_BUFFER_TOO_SMALL:
                return "Base64: buffer too small";
            case HC_BASE64_ERR_INVALID_CHARACTER:
                return "Base64: invalid character";
            default:
                return nullptr;
        }
    }
    switch (low) {
        case HC_ASN1_ERR_OUT_OF_DATA:
            return "ASN.1: out of data";
        case HC_ASN1_ERR_UNEXPECTED_TAG:
            return "ASN.1: unexpected tag";
        case HC_ASN1_ERR_INVALID_LENGTH:
            return "ASN.1: invalid length";
        case HC_ASN1_ERR_LENGTH_MISMATCH:
            return "ASN.1: length mismatch";
        default:
            return nullptr;
    }
}

struct AttributeName {
    uint8_t oid[9];
    int len;
    const char* name;
};
const AttributeName kAttributes[] = {
    {{0x55, 0x04, 0x03}, 3, "CN"},
    {{0x55, 0x04, 0x06}, 3, "C"},
    {{0x55, 0x04, 0x07}, 3, "L"},
    {{0x55, 0x04, 0x08}, 3, "ST"},
    {{0x55, 0x04, 0x0A}, 3, "O"},
    {{0x55, 0x04, 0x0B}, 3, "OU"},
    {{0x55, 0x04, 0x05}, 3, "serialNumber"},
    {{0x55, 0x04, 0x61}, 3, "organizationIdentifier"},
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x01}, 9, "emailAddress"},
};

// Dotted form of OID contents.
std::string DottedOid(const x509_buf& oid) {
    if (oid.p == nullptr || oid.len <= 0) return "?";
    std::string out = std::to_string(oid.p[0] / 40) + "." + std::to_string(oid.p[0] % 40);
    uint32_t arc = 0;
    for (int32_t i = 1; i < oid.len; ++i) {
        arc = (arc << 7) | (oid.p[i] & 0x7F);
        if ((oid.p[i] & 0x80) == 0) {
            out += "." + std::to_string(arc);
            arc = 0;
        }
    }
    return out;
}

std::string AttributeText(const x509_buf& oid) {
    for (const AttributeName& a : kAttributes)
        if (oid.len == a.len && std::memcmp(oid.p, a.oid, static_cast<std::size_t>(a.len)) == 0)
            return a.name;
    return DottedOid(oid);
}

// The value's bytes, printable ASCII as is and everything else as \xNN
// (BMP strings show their UTF-16 bytes so).
std::string ValueText(const x509_buf& val) {
    std::string out;
    for (int32_t i = 0; val.p != nullptr && i < val.len; ++i) {
        const unsigned char c = val.p[i];
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

}  // namespace

std::string DescribeResult(int32_t rc) {
    if (rc == 0) return "0 (success)";
    if (rc == 1) return "1 (null argument or out of memory)";
    // Classes are multiples of 0x20; lower-layer codes are below 0x20.
    const int32_t cls = static_cast<int32_t>(static_cast<uint32_t>(rc) & ~0x1Fu);
    const int32_t low = rc & 0x1F;
    const char* c = ClassText(cls);
    if (c == nullptr) return Hex(rc) + " (unknown result)";
    std::string text = Hex(rc) + " (" + c;
    if (low != 0) {
        const char* l = LowerText(cls, low);
        text += l != nullptr ? std::string(": ") + l : ": lower-layer code " + Hex(low);
    }
    return text + ")";
}

std::string NameText(const x509_name& first) {
    std::string out;
    for (const x509_name* n = &first; n != nullptr && n->oid.p != nullptr; n = n->next) {
        if (!out.empty()) out += ", ";
        out += AttributeText(n->oid) + "=" + ValueText(n->val);
    }
    return out.empty() ? "(empty)" : out;
}

std::string TimeText(const x509_time& t) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d UTC", static_cast<int>(t.year),
                  static_cast<int>(t.mon), static_cast<int>(t.day), static_cast<int>(t.hour),
                  static_cast<int>(t.min), static_cast<int>(t.sec));
    return buf;
}

std::string SerialText(const x509_buf& serial) {
    std::string out;
    for (int32_t i = 0; serial.p != nullptr && i < serial.len; ++i) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02x", serial.p[i]);
        if (!out.empty()) out += ":";
        out += buf;
    }
    return out;
}

int KeyBits(const rsa_context& rsa) {
    for (int32_t i = rsa.N.n - 1; i >= 0; --i) {
        const uint32_t limb = rsa.N.p[i];
        if (limb == 0) continue;
        int bits = 32;
        while ((limb & (1u << (bits - 1))) == 0) --bits;
        return static_cast<int>(i) * 32 + bits;
    }
    return 0;
}

std::string SignatureName(int32_t sigAlg) {
    switch (sigAlg) {
        case 2:
            return "md2WithRSAEncryption";
        case 3:
            return "md4WithRSAEncryption";
        case 4:
            return "md5WithRSAEncryption";
        case 5:
            return "sha1WithRSAEncryption";
        case 11:
            return "sha256WithRSAEncryption";
        case 12:
            return "sha384WithRSAEncryption";
        case 13:
            return "sha512WithRSAEncryption";
        case 14:
            return "sha224WithRSAEncryption";
        default:
            return "PKCS#1 arc " + std::to_string(sigAlg);
    }
}

}  // namespace tool::x509
