// SPDX-License-Identifier: Apache-2.0
#include "sm2_wire_formats.h"

#include <mbedtls/asn1.h>
#include <mbedtls/asn1write.h>
#include <mbedtls/bignum.h>

#include <cstring>

#include "der_writer.h"
#include "hostcrypt/hostcrypt.h"

namespace tool {
namespace sm2 {
namespace {

constexpr std::size_t kField = 32;
constexpr unsigned char kSequence = MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE;

// A 32-byte big-endian field as a DER INTEGER (minimal, with a zero byte in
// front when the top bit is set).
void AddInteger(DerWriter& w, const uint8_t* field) {
    mbedtls_mpi value;
    mbedtls_mpi_init(&value);
    if (mbedtls_mpi_read_binary(&value, field, kField) != 0) {
        w.Add([](unsigned char**, unsigned char*) { return -1; });
    } else {
        w.Add([&](unsigned char** p, unsigned char* start) {
            return mbedtls_asn1_write_mpi(p, start, &value);
        });
    }
    mbedtls_mpi_free(&value);
}

void AddOctets(DerWriter& w, const uint8_t* data, std::size_t len) {
    w.Add([&](unsigned char** p, unsigned char* start) {
        return mbedtls_asn1_write_octet_string(p, start, data, len);
    });
}

std::string DerError(int rc) {
    return rc == MBEDTLS_ERR_ASN1_OUT_OF_DATA ? "truncated DER" : "malformed DER";
}

// A non-negative DER INTEGER of at most 32 bytes, right-aligned into `field`.
bool GetInteger(unsigned char** p, const unsigned char* end, uint8_t* field, const char* what,
                std::string& error) {
    std::size_t len = 0;
    const int rc = mbedtls_asn1_get_tag(p, end, &len, MBEDTLS_ASN1_INTEGER);
    if (rc != 0) {
        error = DerError(rc) + " (" + what + ")";
        return false;
    }
    const unsigned char* v = *p;
    *p += len;
    if (len == 0 || (v[0] & 0x80) != 0) {
        error = std::string("the DER ") + what + " is not a positive integer";
        return false;
    }
    while (len > 1 && v[0] == 0) {
        ++v;
        --len;
    }
    if (len > kField) {
        error = std::string("the DER ") + what + " is longer than 32 bytes";
        return false;
    }
    std::memset(field, 0, kField);
    std::memcpy(field + kField - len, v, len);
    return true;
}

bool GetOctets(unsigned char** p, const unsigned char* end, const unsigned char*& data,
               std::size_t& len, const char* what, std::string& error) {
    const int rc = mbedtls_asn1_get_tag(p, end, &len, MBEDTLS_ASN1_OCTET_STRING);
    if (rc != 0) {
        error = DerError(rc) + " (" + what + ")";
        return false;
    }
    data = *p;
    *p += len;
    return true;
}

// Opens the outer SEQUENCE, which must span the whole input.
bool OpenSequence(const std::vector<uint8_t>& in, unsigned char*& p, const unsigned char*& end,
                  std::string& error) {
    p = const_cast<unsigned char*>(in.data());
    const unsigned char* const stop = in.data() + in.size();
    std::size_t len = 0;
    const int rc = mbedtls_asn1_get_tag(&p, stop, &len, kSequence);
    if (rc != 0) {
        error = DerError(rc);
        return false;
    }
    end = p + len;
    if (end != stop) {
        error = "trailing bytes after the DER SEQUENCE";
        return false;
    }
    return true;
}

bool Finished(const unsigned char* p, const unsigned char* end, std::string& error) {
    if (p == end) return true;
    error = "unexpected fields at the end of the DER SEQUENCE";
    return false;
}

bool ParseSignatureDer(const std::vector<uint8_t>& in, uint8_t rs[64], std::string& error) {
    unsigned char* p = nullptr;
    const unsigned char* end = nullptr;
    return OpenSequence(in, p, end, error) && GetInteger(&p, end, rs, "r", error) &&
           GetInteger(&p, end, rs + kField, "s", error) && Finished(p, end, error);
}

}  // namespace

std::vector<uint8_t> SignatureToDer(const uint8_t rs[64]) {
    DerWriter w(2 * kField + 16);
    const std::size_t mark = w.Mark();
    AddInteger(w, rs + kField);
    AddInteger(w, rs);
    w.Wrap(mark, kSequence);
    return w.Ok() ? w.Bytes() : std::vector<uint8_t>();
}

bool SignatureFromBytes(const std::vector<uint8_t>& in, uint8_t rs[64], std::string& error) {
    // A DER signature is 8 to 72 bytes; one of exactly 64 bytes needs r and s
    // with leading zero bytes, so a 64-byte input counts as DER only when it
    // parses as such completely.
    std::string derError;
    if (!in.empty() && in[0] == 0x30 && ParseSignatureDer(in, rs, derError)) return true;
    if (in.size() == SM2_SIGNATURE_LENGTH) {
        std::memcpy(rs, in.data(), SM2_SIGNATURE_LENGTH);
        return true;
    }
    error = !in.empty() && in[0] == 0x30
                ? "the signature is not a valid DER SEQUENCE { r, s }: " + derError
                : "a signature is 64 bytes r || s or DER SEQUENCE { r, s }; this one is " +
                      std::to_string(in.size()) + " bytes";
    return false;
}

std::vector<uint8_t> CiphertextToDer(const std::vector<uint8_t>& c1c2c3) {
    if (c1c2c3.size() < SM2_CIPHERTEXT_OVERHEAD) return {};
    const std::size_t c2Len = c1c2c3.size() - SM2_CIPHERTEXT_OVERHEAD;
    const uint8_t* x = c1c2c3.data() + 1;
    const uint8_t* c2 = c1c2c3.data() + 1 + 2 * kField;
    const uint8_t* c3 = c2 + c2Len;
    DerWriter w(c1c2c3.size() + 32);
    const std::size_t mark = w.Mark();
    AddOctets(w, c2, c2Len);
    AddOctets(w, c3, kField);
    AddInteger(w, x + kField);
    AddInteger(w, x);
    w.Wrap(mark, kSequence);
    return w.Ok() ? w.Bytes() : std::vector<uint8_t>();
}

bool CiphertextFromBytes(const std::vector<uint8_t>& in, std::vector<uint8_t>& c1c2c3,
                         std::string& error) {
    if (in.empty() || in[0] != 0x30) {
        if (in.size() < SM2_CIPHERTEXT_OVERHEAD) {
            error = "a ciphertext C1 || C2 || C3 is at least 97 bytes; this one is " +
                    std::to_string(in.size());
            return false;
        }
        c1c2c3 = in;
        return true;
    }
    unsigned char* p = nullptr;
    const unsigned char* end = nullptr;
    uint8_t xy[2 * kField];
    const unsigned char* hash = nullptr;
    const unsigned char* c2 = nullptr;
    std::size_t hashLen = 0, c2Len = 0;
    std::string derError;
    if (!OpenSequence(in, p, end, derError) || !GetInteger(&p, end, xy, "x", derError) ||
        !GetInteger(&p, end, xy + kField, "y", derError) ||
        !GetOctets(&p, end, hash, hashLen, "hash", derError) ||
        !GetOctets(&p, end, c2, c2Len, "ciphertext", derError) || !Finished(p, end, derError)) {
        error =
            "the ciphertext is not a valid DER SEQUENCE { x, y, hash, ciphertext }: " + derError;
        return false;
    }
    if (hashLen != kField) {
        error = "the hash of a DER ciphertext is 32 bytes (SM3); this one is " +
                std::to_string(hashLen);
        return false;
    }
    c1c2c3.clear();
    c1c2c3.push_back(0x04);
    c1c2c3.insert(c1c2c3.end(), xy, xy + sizeof xy);
    c1c2c3.insert(c1c2c3.end(), c2, c2 + c2Len);
    c1c2c3.insert(c1c2c3.end(), hash, hash + hashLen);
    return true;
}

}  // namespace sm2
}  // namespace tool
