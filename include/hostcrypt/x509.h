/* SPDX-License-Identifier: Apache-2.0 */
/**
 * @file
 * hostcrypt: X.509 certificate parsing under the name and with the records
 * that hosts of the linked crypto library's 0.x generation call directly.
 *
 * Records keep their field order and types on every platform; the sizes given
 * are those of the 32-bit (i386) build, where pointers are 4 bytes.  "int"
 * fields are signed 32-bit.
 */
#ifndef HOSTCRYPT_X509_H
#define HOSTCRYPT_X509_H

#include "hostcrypt/types.h"

HOSTCRYPT_BEGIN_DECLS

/** A piece of DER: tag, length and a pointer to the bytes.  12 bytes in i386. */
typedef struct x509_buf {
    int32_t tag;      /**< ASN.1 tag of the element (0 where not recorded) */
    int32_t len;      /**< number of bytes at p */
    unsigned char* p; /**< the bytes, inside the certificate's raw copy; NULL when absent */
} x509_buf;

/** One attribute of a distinguished name.  28 bytes in i386. */
typedef struct x509_name {
    x509_buf oid;           /**< attribute type (OID contents) */
    x509_buf val;           /**< attribute value (tag is its string type) */
    struct x509_name* next; /**< next attribute of the same name, in certificate order, or NULL */
} x509_name;

/** A validity time, UTC.  24 bytes. */
typedef struct x509_time {
    int32_t year; /**< year, four digits */
    int32_t mon;  /**< month, 1-12 */
    int32_t day;  /**< day of the month, 1-31 */
    int32_t hour; /**< hour, 0-23 */
    int32_t min;  /**< minute, 0-59 */
    int32_t sec;  /**< second, 0-59 */
} x509_time;

/** A multi-precision integer.  12 bytes in i386. */
typedef struct mpi {
    int32_t s;   /**< sign: 1 or -1 (0 in a record that holds no number) */
    int32_t n;   /**< number of limbs at p */
    uint32_t* p; /**< 32-bit limbs, least significant first, on every platform */
} mpi;

/** An RSA key.  148 bytes in i386.  A parsed certificate fills N, E and len only. */
typedef struct rsa_context {
    int32_t ver;     /**< not set by the parser */
    int32_t len;     /**< modulus length in bytes */
    mpi N;           /**< modulus (filled by the parser) */
    mpi E;           /**< public exponent (filled by the parser) */
    mpi D;           /**< private exponent */
    mpi P;           /**< first prime */
    mpi Q;           /**< second prime */
    mpi DP;          /**< D mod (P - 1) */
    mpi DQ;          /**< D mod (Q - 1) */
    mpi QP;          /**< Q^-1 mod P */
    mpi RN;          /**< Montgomery helper for N */
    mpi RP;          /**< Montgomery helper for P */
    mpi RQ;          /**< Montgomery helper for Q */
    int32_t padding; /**< padding mode (not set by the parser) */
    int32_t hash_id; /**< hash identifier (not set by the parser) */
} rsa_context;

/**
 * One certificate and the link to the next one of a chain.  416 bytes in i386.
 * Every pointer but next points into raw, which the record owns.
 */
typedef struct x509_cert {
    x509_buf raw;           /**< the whole certificate in DER (a copy owned by the record) */
    x509_buf tbs;           /**< the to-be-signed part */
    int32_t version;        /**< 1, 2 or 3; 0 marks a record that holds no certificate */
    x509_buf serial;        /**< serial number (INTEGER contents) */
    x509_buf sig_oid1;      /**< signature algorithm OID inside the to-be-signed part */
    x509_buf issuer_raw;    /**< issuer name in DER, header included */
    x509_buf subject_raw;   /**< subject name in DER, header included */
    x509_name issuer;       /**< issuer attributes: the first here, the rest linked */
    x509_name subject;      /**< subject attributes: likewise */
    x509_time valid_from;   /**< start of the validity period */
    x509_time valid_to;     /**< end of the validity period */
    x509_buf pk_oid;        /**< public key algorithm OID (rsaEncryption) */
    rsa_context rsa;        /**< the RSA public key: N, E and len */
    x509_buf issuer_id;     /**< issuer unique ID; all zero when absent */
    x509_buf subject_id;    /**< subject unique ID; all zero when absent */
    x509_buf v3_ext;        /**< the extensions (version 3); all zero when absent */
    int32_t ca_istrue;      /**< basic constraints: 1 for a CA, else 0 */
    int32_t max_pathlen;    /**< basic constraints: 0 when no path length is stated, else the stated
                               length + 1 */
    x509_buf sig_oid2;      /**< signature algorithm OID outside the to-be-signed part */
    x509_buf sig;           /**< signature value (BIT STRING contents after the unused-bits byte) */
    int32_t sig_alg;        /**< last arc of 1.2.840.113549.1.1.x: 2 MD2, 3 MD4, 4 MD5, 5 SHA-1,
                               11 SHA-256, 12 SHA-384, 13 SHA-512, 14 SHA-224 */
    struct x509_cert* next; /**< next certificate of the chain (allocated by the parser), or NULL */
} x509_cert;

HOSTCRYPT_STATIC_ASSERT(sizeof(x509_time) == 24, "x509_time is 24 bytes");
/* The sizes of the records with pointers are fixed for the 32-bit build. */
HOSTCRYPT_STATIC_ASSERT(sizeof(void*) != 4 || sizeof(x509_buf) == 12,
                        "x509_buf is 12 bytes in i386");
HOSTCRYPT_STATIC_ASSERT(sizeof(void*) != 4 || sizeof(x509_name) == 28,
                        "x509_name is 28 bytes in i386");
HOSTCRYPT_STATIC_ASSERT(sizeof(void*) != 4 || sizeof(mpi) == 12, "mpi is 12 bytes in i386");
HOSTCRYPT_STATIC_ASSERT(sizeof(void*) != 4 || sizeof(rsa_context) == 148,
                        "rsa_context is 148 bytes in i386");
HOSTCRYPT_STATIC_ASSERT(sizeof(void*) != 4 || sizeof(x509_cert) == 416,
                        "x509_cert is 416 bytes in i386");
HOSTCRYPT_STATIC_ASSERT(sizeof(void*) != 4 || offsetof(x509_cert, rsa) == 192,
                        "x509_cert.rsa at 192 in i386");
HOSTCRYPT_STATIC_ASSERT(sizeof(void*) != 4 || offsetof(x509_cert, next) == 412,
                        "x509_cert.next at 412 in i386");

/* Results of x509parse_crt.  A failure is a class below, bitwise ORed with
 * the positive code of the lower layer that failed (if any). */
#define HC_X509_ERR_INVALID_PEM    (-0x0040) /**< armour lines, line ends, Base64 */
#define HC_X509_ERR_INVALID_FORMAT (-0x0060) /**< outer structure, not one whole certificate */
/** The version field is malformed. */
#define HC_X509_ERR_INVALID_VERSION (-0x0080)
/** The serial number is malformed. */
#define HC_X509_ERR_INVALID_SERIAL (-0x00A0)
/** An algorithm identifier is malformed. */
#define HC_X509_ERR_INVALID_ALG (-0x00C0)
/** The issuer or subject name is malformed. */
#define HC_X509_ERR_INVALID_NAME (-0x00E0)
/** The validity dates are malformed. */
#define HC_X509_ERR_INVALID_DATE (-0x0100)
/** The public key is malformed. */
#define HC_X509_ERR_INVALID_PUBKEY (-0x0120)
/** The signature value is malformed. */
#define HC_X509_ERR_INVALID_SIGNATURE (-0x0140)
/** The extensions are malformed. */
#define HC_X509_ERR_INVALID_EXTENSIONS (-0x0160)
#define HC_X509_ERR_UNKNOWN_VERSION    (-0x0180) /**< version above 3 */
#define HC_X509_ERR_UNKNOWN_SIG_ALG    (-0x01A0) /**< not one of the PKCS#1 RSA algorithms */
#define HC_X509_ERR_UNKNOWN_PK_ALG     (-0x01C0) /**< public key not RSA */
#define HC_X509_ERR_SIG_MISMATCH       (-0x01E0) /**< the two signature algorithms differ */
/* Lower-layer codes. */
/** Lower layer: the DER ends inside an element. */
#define HC_ASN1_ERR_OUT_OF_DATA 0x0014
/** Lower layer: an element has another tag than expected. */
#define HC_ASN1_ERR_UNEXPECTED_TAG 0x0016
/** Lower layer: a DER length is malformed. */
#define HC_ASN1_ERR_INVALID_LENGTH 0x0018
/** Lower layer: an element does not end where its length says. */
#define HC_ASN1_ERR_LENGTH_MISMATCH 0x001A
/** Lower layer: Base64 output does not fit. */
#define HC_BASE64_ERR_BUFFER_TOO_SMALL 0x0010
/** Lower layer: a character that is not Base64. */
#define HC_BASE64_ERR_INVALID_CHARACTER 0x0012

/**
 * Parses one or more certificates (PEM or DER) of buflen bytes at buf into
 * the chain.  The caller allocates the first record and zeroes it before the
 * first call: the chain is walked along `next` from every record that holds a
 * certificate, so a stale `next` in such a record is followed.  A first record
 * with version 0 holds no certificate and starts a new chain (its other fields
 * are not read).  The certificate goes into the first record of the chain that
 * holds none, or into a new record linked after the last one.  PEM input
 * (text containing "-----BEGIN CERTIFICATE-----" before any NUL byte) is
 * decoded block by block; bytes after the end line of a block are parsed as a
 * further certificate.  Anything else is one DER certificate spanning exactly
 * buflen bytes.  Only the first buflen bytes are ever read; a negative buflen
 * counts as 0.  The unique identifiers of version 2 and 3 certificates are
 * read in their DER form, [1] / [2] IMPLICIT BIT STRING (tags 0x81, 0x82):
 * issuer_id / subject_id hold the contents (the unused-bits octet, then the
 * bits); the constructed tags 0xA1 / 0xA2 are refused.
 *
 * Returns 0 when every certificate parsed; 1 for a null chain or buf, or when
 * memory ran out; otherwise a negative code (above).  The record that failed
 * is released and left all zero (version 0); records filled before it stay
 * in the chain.
 */
HOSTCRYPT_API int32_t HOSTCRYPT_CALL x509parse_crt(x509_cert* chain, const unsigned char* buf,
                                                   int32_t buflen);

/**
 * Added by this port: releases everything the library allocated for a chain
 * (the raw copies, the extra name records, the number limbs, the linked
 * records) and zeroes the first record, which stays the caller's.  The chain
 * is then ready for x509parse_crt again.  A null chain does nothing; a first
 * record with version 0 is only zeroed (none of its pointers is followed).
 */
HOSTCRYPT_API void HOSTCRYPT_CALL hostcrypt_x509_free(x509_cert* chain);

HOSTCRYPT_END_DECLS

#endif /* HOSTCRYPT_X509_H */
