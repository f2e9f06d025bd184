// SPDX-License-Identifier: Apache-2.0
#include "rsa_key_files.h"

#include <mbedtls/asn1.h>
#include <mbedtls/asn1write.h>
#include <mbedtls/oid.h>
#include <mbedtls/pem.h>
#include <mbedtls/pk.h>
#include <mbedtls/platform_util.h>
#include <mbedtls/rsa.h>

#include <cstring>

#include "tool.h"

namespace tool {
namespace rsa {
namespace {

constexpr std::size_t kRecordSize = sizeof(CSP_RSA_KEY_PAIR);

struct Pk {
    mbedtls_pk_context ctx;
    Pk() { mbedtls_pk_init(&ctx); }
    ~Pk() { mbedtls_pk_free(&ctx); }
};

// Wipes a buffer that held key material when it goes.
struct SecretBytes {
    std::vector<uint8_t> v;
    ~SecretBytes() {
        if (!v.empty()) mbedtls_platform_zeroize(v.data(), v.size());
    }
};

bool PutMpi(const mbedtls_mpi& value, uint8_t* field, std::size_t size, uint32_t* pLen) {
    const std::size_t len = mbedtls_mpi_size(&value);
    if (len > size || mbedtls_mpi_write_binary(&value, field, len) != 0) return false;
    *pLen = static_cast<uint32_t>(len);
    return true;
}

bool RecordFromRsa(const mbedtls_rsa_context& r, CSP_RSA_KEY_PAIR& kp) {
    std::memset(&kp, 0, sizeof kp);
    kp.bits = static_cast<uint32_t>(mbedtls_mpi_bitlen(&r.N));
    return PutMpi(r.N, kp.modulus, sizeof kp.modulus, &kp.modulusLen) &&
           PutMpi(r.E, kp.publicExponent, sizeof kp.publicExponent, &kp.publicExponentLen) &&
           PutMpi(r.D, kp.privateExponent, sizeof kp.privateExponent, &kp.privateExponentLen) &&
           PutMpi(r.P, kp.prime1, sizeof kp.prime1, &kp.prime1Len) &&
           PutMpi(r.Q, kp.prime2, sizeof kp.prime2, &kp.prime2Len) &&
           PutMpi(r.DP, kp.exponent1, sizeof kp.exponent1, &kp.exponent1Len) &&
           PutMpi(r.DQ, kp.exponent2, sizeof kp.exponent2, &kp.exponent2Len) &&
           PutMpi(r.QP, kp.coefficient, sizeof kp.coefficient, &kp.coefficientLen);
}

// An encrypted PEM key: PKCS#8 EncryptedPrivateKeyInfo, or a PKCS#1 key
// with the traditional "Proc-Type: 4,ENCRYPTED" header.
bool IsEncryptedPem(const char* text) {
    return std::strstr(text, "-----BEGIN ENCRYPTED PRIVATE KEY-----") != nullptr ||
           std::strstr(text, "Proc-Type: 4,ENCRYPTED") != nullptr;
}

// DER EncryptedPrivateKeyInfo: SEQUENCE { SEQUENCE { OID of PKCS#5 (1.2.840.113549.1.5.*) or
// PKCS#12 (1.2.840.113549.1.12.*) encryption, ... }, OCTET STRING }.
bool IsEncryptedDer(const std::vector<uint8_t>& der) {
    static const uint8_t kPkcsPrefix[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01};
    auto* p = const_cast<unsigned char*>(der.data());
    const unsigned char* end = der.data() + der.size();
    std::size_t len = 0;
    const int sequence = MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE;
    if (mbedtls_asn1_get_tag(&p, end, &len, sequence) != 0 ||
        mbedtls_asn1_get_tag(&p, end, &len, sequence) != 0 ||
        mbedtls_asn1_get_tag(&p, end, &len, MBEDTLS_ASN1_OID) != 0 || len < sizeof kPkcsPrefix + 1)
        return false;
    return std::memcmp(p, kPkcsPrefix, sizeof kPkcsPrefix) == 0 &&
           (p[sizeof kPkcsPrefix] == 5 || p[sizeof kPkcsPrefix] == 12);
}

bool HasPrivateHalf(const CSP_RSA_KEY_PAIR& kp) {
    return kp.privateExponentLen != 0 && kp.prime1Len != 0 && kp.prime2Len != 0;
}

// An mbed TLS key from a record; the CRT values are derived again from p, q, d.
bool PkFromRecord(const CSP_RSA_KEY_PAIR& kp, bool withPrivate, Pk& pk, std::string& error) {
    const uint32_t lens[] = {kp.modulusLen, kp.privateExponentLen, kp.prime1Len, kp.prime2Len};
    for (uint32_t len : lens)
        if (len > CSP_RSA_COMPONENT_MAX) {
            error = "the key record has a component longer than its field";
            return false;
        }
    if (kp.publicExponentLen > 4 || kp.modulusLen == 0 || kp.publicExponentLen == 0) {
        error = "the key record holds no usable public key";
        return false;
    }
    if (mbedtls_pk_setup(&pk.ctx, mbedtls_pk_info_from_type(MBEDTLS_PK_RSA)) != 0) {
        error = "out of memory";
        return false;
    }
    mbedtls_rsa_context* r = mbedtls_pk_rsa(pk.ctx);
    const int rc =
        withPrivate
            ? mbedtls_rsa_import_raw(r, kp.modulus, kp.modulusLen, kp.prime1, kp.prime1Len,
                                     kp.prime2, kp.prime2Len, kp.privateExponent,
                                     kp.privateExponentLen, kp.publicExponent, kp.publicExponentLen)
            : mbedtls_rsa_import_raw(r, kp.modulus, kp.modulusLen, nullptr, 0, nullptr, 0, nullptr,
                                     0, kp.publicExponent, kp.publicExponentLen);
    if (rc != 0 || mbedtls_rsa_complete(r) != 0) {
        error = "the key record is not a consistent RSA key";
        return false;
    }
    return true;
}

// PrivateKeyInfo (RFC 5208) around the PKCS#1 RSAPrivateKey, as PEM.
bool WritePkcs8Pem(Pk& pk, std::string& pem, std::string& error) {
    SecretBytes der;
    der.v.assign(8192, 0);
    uint8_t* const start = der.v.data();
    int len = mbedtls_pk_write_key_der(&pk.ctx, start, der.v.size());
    if (len < 0) {
        error = "cannot encode the key";
        return false;
    }
    uint8_t* p = start + der.v.size() - len;
    int total = len;
    int rc;
    const char* oid = MBEDTLS_OID_PKCS1_RSA;
    if ((rc = mbedtls_asn1_write_len(&p, start, static_cast<std::size_t>(len))) < 0) return false;
    total += rc;
    if ((rc = mbedtls_asn1_write_tag(&p, start, MBEDTLS_ASN1_OCTET_STRING)) < 0) return false;
    total += rc;
    if ((rc = mbedtls_asn1_write_algorithm_identifier(
             &p, start, oid, MBEDTLS_OID_SIZE(MBEDTLS_OID_PKCS1_RSA), 0)) < 0)
        return false;
    total += rc;
    if ((rc = mbedtls_asn1_write_int(&p, start, 0)) < 0) return false;
    total += rc;
    if ((rc = mbedtls_asn1_write_len(&p, start, static_cast<std::size_t>(total))) < 0) return false;
    total += rc;
    if ((rc = mbedtls_asn1_write_tag(&p, start, MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE)) <
        0)
        return false;
    total += rc;
    SecretBytes out;
    out.v.assign(16384, 0);
    std::size_t olen = 0;
    if (mbedtls_pem_write_buffer("-----BEGIN PRIVATE KEY-----\n", "-----END PRIVATE KEY-----\n", p,
                                 static_cast<std::size_t>(total), out.v.data(), out.v.size(),
                                 &olen) != 0) {
        error = "cannot encode the key";
        return false;
    }
    pem.assign(reinterpret_cast<const char*>(out.v.data()),
               std::strlen(reinterpret_cast<const char*>(out.v.data())));
    return true;
}

}  // namespace

bool ParseKeyFormat(const std::string& name, KeyFormat& format) {
    if (name == "pem")
        format = KeyFormat::kPkcs1Pem;
    else if (name == "pkcs8")
        format = KeyFormat::kPkcs8Pem;
    else if (name == "public")
        format = KeyFormat::kPublicPem;
    else if (name == "record")
        format = KeyFormat::kRecord;
    else
        return false;
    return true;
}

bool LoadKey(const std::string& path, CSP_RSA_KEY_PAIR& kp, bool& isPrivate, std::string& error) {
    SecretBytes file;
    if (!ReadFile(path, file.v, error)) return false;
    if (file.v.size() == kRecordSize && std::memcmp(file.v.data(), "-----", 5) != 0) {
        std::memcpy(&kp, file.v.data(), kRecordSize);
        isPrivate = HasPrivateHalf(kp);
        return true;
    }
    file.v.push_back(0);  // PEM parsing wants the terminating NUL counted
    Pk pk;
    const bool pem =
        std::strstr(reinterpret_cast<const char*>(file.v.data()), "-----BEGIN") != nullptr;
    const std::size_t len = pem ? file.v.size() : file.v.size() - 1;
    const int parsed = mbedtls_pk_parse_key(&pk.ctx, file.v.data(), len, nullptr, 0);
    if (parsed == MBEDTLS_ERR_PK_PASSWORD_REQUIRED ||
        (pem ? IsEncryptedPem(reinterpret_cast<const char*>(file.v.data()))
             : IsEncryptedDer(file.v))) {
        error = path + ": an encrypted private key; decrypt it first, e.g. openssl pkey -in " +
                path + " -out " + path + ".plain";
        return false;
    }
    isPrivate = parsed == 0;
    if (!isPrivate) {
        mbedtls_pk_free(&pk.ctx);
        mbedtls_pk_init(&pk.ctx);
        if (mbedtls_pk_parse_public_key(&pk.ctx, file.v.data(), len) != 0) {
            error = path + ": not an RSA key (PEM, DER or a 1860-byte key record)";
            return false;
        }
    }
    if (mbedtls_pk_get_type(&pk.ctx) != MBEDTLS_PK_RSA) {
        error = path + ": not an RSA key";
        return false;
    }
    if (!RecordFromRsa(*mbedtls_pk_rsa(pk.ctx), kp)) {
        error = path + ": the key is larger than the key record holds (2080 bits)";
        return false;
    }
    return true;
}

bool SaveKey(const std::string& path, const CSP_RSA_KEY_PAIR& kp, KeyFormat format,
             std::string& error) {
    if (format == KeyFormat::kRecord) {
        SecretBytes bytes;
        bytes.v.assign(reinterpret_cast<const uint8_t*>(&kp),
                       reinterpret_cast<const uint8_t*>(&kp) + kRecordSize);
        return HasPrivateHalf(kp) ? WriteSecretFile(path, bytes.v, error)
                                  : WriteFile(path, bytes.v, error);
    }
    const bool wantPrivate = format != KeyFormat::kPublicPem;
    if (wantPrivate && !HasPrivateHalf(kp)) {
        error = "the key has no private half to write";
        return false;
    }
    Pk pk;
    if (!PkFromRecord(kp, wantPrivate, pk, error)) return false;
    std::string pem;
    if (format == KeyFormat::kPkcs8Pem) {
        if (!WritePkcs8Pem(pk, pem, error)) {
            if (error.empty()) error = "cannot encode the key";
            return false;
        }
    } else {
        SecretBytes out;
        out.v.assign(16384, 0);
        const int rc = wantPrivate
                           ? mbedtls_pk_write_key_pem(&pk.ctx, out.v.data(), out.v.size())
                           : mbedtls_pk_write_pubkey_pem(&pk.ctx, out.v.data(), out.v.size());
        if (rc != 0) {
            error = "cannot encode the key";
            return false;
        }
        pem.assign(reinterpret_cast<const char*>(out.v.data()));
    }
    SecretBytes bytes;
    bytes.v.assign(pem.begin(), pem.end());
    mbedtls_platform_zeroize(&pem[0], pem.size());
    return wantPrivate ? WriteSecretFile(path, bytes.v, error) : WriteFile(path, bytes.v, error);
}

}  // namespace rsa
}  // namespace tool
