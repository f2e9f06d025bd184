// SPDX-License-Identifier: Apache-2.0
#include "x509/pem_block.h"

#include <mbedtls/base64.h>

#include <cstdlib>
#include <cstring>

#include "x509/x509_error_map.h"

namespace hc::x509 {
namespace {

constexpr char kBeginLine[] = "-----BEGIN CERTIFICATE-----";
constexpr char kEndLine[] = "-----END CERTIFICATE-----";

// The first occurrence of the NUL-terminated `needle` in [text, text + len).
const uint8_t* Find(const uint8_t* text, std::size_t len, const char* needle) {
    const std::size_t n = std::strlen(needle);
    if (len < n) return nullptr;
    const uint8_t* last = text + (len - n);
    for (const uint8_t* p = text; p <= last; ++p) {
        p = static_cast<const uint8_t*>(
            std::memchr(p, needle[0], static_cast<std::size_t>(last - p) + 1));
        if (p == nullptr) return nullptr;
        if (std::memcmp(p, needle, n) == 0) return p;
    }
    return nullptr;
}

// Steps over an optional CR and a required LF; null when the LF is missing.
const uint8_t* SkipLineEnd(const uint8_t* p, const uint8_t* end) {
    if (p < end && *p == '\r') ++p;
    if (p < end && *p == '\n') return p + 1;
    return nullptr;
}

int32_t DecodeBase64(const uint8_t* text, std::size_t len, DerPiece& out) {
    std::size_t needed = 0;
    int rc = mbedtls_base64_decode(nullptr, 0, &needed, text, len);
    if (rc == 0) return 0;  // no Base64 characters: empty DER
    if (rc != MBEDTLS_ERR_BASE64_BUFFER_TOO_SMALL)
        return HC_X509_ERR_INVALID_PEM | Base64LowerCode(rc);
    uint8_t* der = static_cast<uint8_t*>(std::malloc(needed));
    if (der == nullptr) return kNullOrNoMemory;
    std::size_t written = 0;
    rc = mbedtls_base64_decode(der, needed, &written, text, len);
    if (rc != 0) {
        std::free(der);
        return HC_X509_ERR_INVALID_PEM | Base64LowerCode(rc);
    }
    out.der = der;
    out.len = written;
    return 0;
}

}  // namespace

std::size_t TextLength(const uint8_t* in, std::size_t len) {
    const void* nul = len == 0 ? nullptr : std::memchr(in, 0, len);
    return nul != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - in) : len;
}

int32_t TakeCertificateBytes(const uint8_t* in, std::size_t len, std::size_t textLen,
                             DerPiece& out) {
    out = DerPiece{};
    if (textLen > len) textLen = len;
    const uint8_t* textEnd = in + textLen;

    const uint8_t* begin = Find(in, textLen, kBeginLine);
    if (begin == nullptr) {
        // DER: the whole input is one certificate.
        if (len > 0) {
            out.der = static_cast<uint8_t*>(std::malloc(len));
            if (out.der == nullptr) return kNullOrNoMemory;
            std::memcpy(out.der, in, len);
        }
        out.len = len;
        out.consumed = len;
        return 0;
    }
    const uint8_t* end = Find(in, textLen, kEndLine);
    if (end == nullptr || end <= begin) return HC_X509_ERR_INVALID_PEM;
    const uint8_t* body = SkipLineEnd(begin + (sizeof kBeginLine - 1), textEnd);
    if (body == nullptr || body > end) return HC_X509_ERR_INVALID_PEM;
    const int32_t rc = DecodeBase64(body, static_cast<std::size_t>(end - body), out);
    if (rc != 0) return rc;
    // The end line's line end is checked after the Base64 text, so that a
    // Base64 fault is reported as such.
    const uint8_t* after = SkipLineEnd(end + (sizeof kEndLine - 1), textEnd);
    if (after == nullptr) {
        std::free(out.der);
        out = DerPiece{};
        return HC_X509_ERR_INVALID_PEM;
    }
    out.consumed = static_cast<std::size_t>(after - in);
    return 0;
}

}  // namespace hc::x509
