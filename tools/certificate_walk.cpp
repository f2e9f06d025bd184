// SPDX-License-Identifier: Apache-2.0
#include "certificate_walk.h"

#include <mbedtls/asn1.h>
#include <mbedtls/ecp.h>
#include <mbedtls/oid.h>
#include <mbedtls/x509.h>

#include <cstring>

#include "sm2_key_files.h"
#include "x509_describe.h"

namespace tool::x509 {
namespace {

// Reads the fields shown for one certificate straight from its DER, by moving a single pointer
// forward through the nested ASN.1 elements. WalkCertificate opens the outer SEQUENCE and the
// to-be-signed part, then calls the readers in the order in which the fields are laid down, so
// none of them can be moved or left out. A reader takes the pointer, the end of the enclosing
// element and the error text, and returns false at the first malformed element. Facts found before
// a failure stay in the result, so it is complete only after true.
constexpr unsigned char kSequence = MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE;
constexpr unsigned char kSet = MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SET;
constexpr unsigned char kExplicit0 = MBEDTLS_ASN1_CONTEXT_SPECIFIC | MBEDTLS_ASN1_CONSTRUCTED | 0;

// 1.2.156.10197.1.301 (the SM2 curve, also named as the key algorithm) and
// 1.2.156.10197.1.501 (SM2 signature with SM3).
const unsigned char kSm2Curve[] = {0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x82, 0x2D};
const unsigned char kSm2WithSm3[] = {0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x83, 0x75};
// 1.3.101.112 and 1.3.101.113 (RFC 8410).
const unsigned char kEd25519[] = {0x2B, 0x65, 0x70};
const unsigned char kEd448[] = {0x2B, 0x65, 0x71};

template <std::size_t kLength>
bool Is(const mbedtls_asn1_buf& oid, const unsigned char (&der)[kLength]) {
    return oid.len == kLength && std::memcmp(oid.p, der, kLength) == 0;
}

std::string Dotted(const mbedtls_asn1_buf& oid) {
    char text[80] = "?";
    mbedtls_oid_get_numeric_string(text, sizeof text, &oid);
    return text;
}

std::string SignatureText(const mbedtls_asn1_buf& oid) {
    // The names set here come first, then the library's own descriptions; an OID unknown to both
    // is shown in dotted form, so an unfamiliar algorithm does not fail the walk.
    if (Is(oid, kSm2WithSm3)) return "SM2 with SM3";
    if (Is(oid, kEd25519)) return "Ed25519";
    if (Is(oid, kEd448)) return "Ed448";
    const char* desc = nullptr;
    if (mbedtls_oid_get_sig_alg_desc(&oid, &desc) == 0 && desc != nullptr) return desc;
    return Dotted(oid);
}

std::string KeyText(const mbedtls_asn1_buf& oid, const mbedtls_asn1_buf& params, bool& sm2) {
    // An SM2 key is named either by the algorithm OID itself or as a general EC key whose
    // parameters name the SM2 curve, so both are tested before the library lookup. The flag is
    // written on every call and later decides whether GetKey extracts the point.
    sm2 = Is(oid, kSm2Curve) || (params.tag == MBEDTLS_ASN1_OID && Is(params, kSm2Curve));
    if (sm2) return "SM2";
    if (Is(oid, kEd25519)) return "Ed25519";
    if (Is(oid, kEd448)) return "Ed448";
    mbedtls_pk_type_t type = MBEDTLS_PK_NONE;
    if (mbedtls_oid_get_pk_alg(&oid, &type) != 0) return Dotted(oid);
    if (type == MBEDTLS_PK_RSA) return "RSA";
    if (type != MBEDTLS_PK_ECKEY && type != MBEDTLS_PK_ECKEY_DH) return Dotted(oid);
    if (params.tag != MBEDTLS_ASN1_OID) return "EC (explicit curve)";
    const char* name = nullptr;
    mbedtls_ecp_group_id id = MBEDTLS_ECP_DP_NONE;
    if (mbedtls_oid_get_ec_grp(&params, &id) == 0) {
        // The OID may be known while the library has no entry for the curve; the dotted form is
        // then shown instead.
        const mbedtls_ecp_curve_info* info = mbedtls_ecp_curve_info_from_grp_id(id);
        if (info != nullptr) name = info->name;
    }
    return std::string("EC ") + (name != nullptr ? name : Dotted(params));
}

bool Tag(unsigned char** p, const unsigned char* end, unsigned char tag, std::size_t& len,
         const char* what, std::string& error) {
    // On success the pointer stands at the first content byte and len has been checked against
    // end, so *p + len stays within the enclosing element.
    if (mbedtls_asn1_get_tag(p, end, &len, tag) == 0) return true;
    error = std::string("malformed ") + what;
    return false;
}

// Name ::= SEQUENCE OF SET OF SEQUENCE { type OID, value }: the attributes in
// certificate order, as the parser's records would hold them.
bool GetName(unsigned char** p, const unsigned char* end, std::string& text, const char* what,
             std::string& error) {
    std::size_t len = 0;
    if (!Tag(p, end, kSequence, len, what, error)) return false;
    const unsigned char* nameEnd = *p + len;
    std::vector<::x509_name> attributes;
    while (*p < nameEnd) {
        if (!Tag(p, nameEnd, kSet, len, what, error)) return false;
        const unsigned char* setEnd = *p + len;
        while (*p < setEnd) {
            if (!Tag(p, setEnd, kSequence, len, what, error)) return false;
            const unsigned char* atvEnd = *p + len;
            ::x509_name a{};
            if (!Tag(p, atvEnd, MBEDTLS_ASN1_OID, len, what, error)) return false;
            a.oid = {MBEDTLS_ASN1_OID, static_cast<int32_t>(len), *p};
            *p += len;
            if (*p >= atvEnd) {
                error = std::string("malformed ") + what;
                return false;
            }
            // The value may have one of several string types, so its tag is taken as it comes
            // rather than required; the check above makes sure there is a byte to read.
            const int valueTag = **p;
            ++*p;
            if (mbedtls_asn1_get_len(p, atvEnd, &len) != 0 || *p + len != atvEnd) {
                error = std::string("malformed ") + what;
                return false;
            }
            a.val = {valueTag, static_cast<int32_t>(len), *p};
            *p += len;
            attributes.push_back(a);
        }
    }
    // Linked only now, as push_back may move the records and leave earlier next pointers dangling.
    // Writing i + 1 < size() also copes with an empty name, where size() - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < attributes.size(); ++i) attributes[i].next = &attributes[i + 1];
    text = attributes.empty() ? "(empty)" : NameText(attributes[0]);
    return true;
}

bool GetTime(unsigned char** p, const unsigned char* end, x509_time& t, std::string& error) {
    mbedtls_x509_time parsed{};
    if (mbedtls_x509_get_time(p, end, &parsed) != 0) {
        error = "malformed validity";
        return false;
    }
    t = {parsed.year, parsed.mon, parsed.day, parsed.hour, parsed.min, parsed.sec};
    return true;
}

bool GetValidity(unsigned char** p, const unsigned char* end, CertificateFacts& facts,
                 std::string& error) {
    std::size_t len = 0;
    if (!Tag(p, end, kSequence, len, "validity", error)) return false;
    const unsigned char* validityEnd = *p + len;
    // Both dates together must fill the SEQUENCE exactly; the comma expression sets the error and
    // yields false.
    return GetTime(p, validityEnd, facts.validFrom, error) &&
           GetTime(p, validityEnd, facts.validTo, error) &&
           (*p == validityEnd || (error = "malformed validity", false));
}

bool GetKey(unsigned char** p, const unsigned char* end, CertificateFacts& facts,
            std::string& error) {
    std::size_t len = 0;
    // Taken before Tag moves the pointer, since the key-file reader is given the whole element
    // with its header.
    unsigned char* spki = *p;
    if (!Tag(p, end, kSequence, len, "public key", error)) return false;
    const unsigned char* spkiEnd = *p + len;
    mbedtls_asn1_buf alg{}, params{};
    if (mbedtls_asn1_get_alg(p, spkiEnd, &alg, &params) != 0) {
        error = "malformed public key algorithm";
        return false;
    }
    facts.keyAlgorithm = KeyText(alg, params, facts.sm2Key);
    *p = const_cast<unsigned char*>(spkiEnd);
    if (!facts.sm2Key) return true;
    // The point through the key-file reader, which checks its form.
    const std::vector<uint8_t> der(static_cast<const uint8_t*>(spki), spkiEnd);
    return sm2::PublicKeyFromFile("public key", der, facts.sm2Public, error);
}

}  // namespace

bool WalkCertificate(const std::vector<uint8_t>& der, CertificateFacts& facts, std::string& error) {
    // The mbedtls readers want a pointer to non-const bytes; nothing is written through it here.
    auto* p = const_cast<unsigned char*>(der.data());
    const unsigned char* end = der.data() + der.size();
    std::size_t len = 0;
    if (!Tag(&p, end, kSequence, len, "certificate", error)) return false;
    if (p + len != end) {
        error = "bytes after the certificate";
        return false;
    }
    if (!Tag(&p, end, kSequence, len, "to-be-signed part", error)) return false;
    const unsigned char* tbsEnd = p + len;
    // The version field is optional and defaults to 1; when present it is counted from zero, so an
    // encoded 2 gives version 3.
    facts.version = 1;
    if (p < tbsEnd && *p == kExplicit0) {
        int version = 0;
        if (!Tag(&p, tbsEnd, kExplicit0, len, "version", error) ||
            mbedtls_asn1_get_int(&p, p + len, &version) != 0 || version < 0 || version > 2) {
            error = "malformed version";
            return false;
        }
        facts.version = version + 1;
    }
    if (!Tag(&p, tbsEnd, MBEDTLS_ASN1_INTEGER, len, "serial", error)) return false;
    // The content bytes are kept as they are, a leading zero for the sign included. Tag stopped in
    // front of them, so the pointer must be moved past them by hand.
    facts.serial.assign(p, p + len);
    p += len;
    mbedtls_asn1_buf sigAlg{}, sigParams{};
    if (mbedtls_asn1_get_alg(&p, tbsEnd, &sigAlg, &sigParams) != 0) {
        error = "malformed signature algorithm";
        return false;
    }
    facts.signatureAlgorithm = SignatureText(sigAlg);
    // Extensions and unique identifiers after the key are not shown.
    return GetName(&p, tbsEnd, facts.issuer, "issuer", error) &&
           GetValidity(&p, tbsEnd, facts, error) &&
           GetName(&p, tbsEnd, facts.subject, "subject", error) && GetKey(&p, tbsEnd, facts, error);
}

}  // namespace tool::x509
