// SPDX-License-Identifier: Apache-2.0
// Takes the next certificate's DER bytes out of x509parse_crt's input: the
// first PEM block when the text holds a begin line, else the whole input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hc::x509 {

struct DerPiece {
    uint8_t* der = nullptr;  // malloc'd; the caller owns it (null when len is 0)
    std::size_t len = 0;
    std::size_t consumed = 0;  // input bytes used up, up to and including the end line's LF
};

// Fills `out` from `len` bytes at `in`.  Only those bytes are read; the
// text, where the armour is looked for, is the first `textLen` of them (up to
// the first NUL; see TextLength).  PEM: the first end line must follow the
// first begin line, each armour line ends with an optional CR and an LF, and
// the Base64 text between them is decoded.  Returns 0, a PEM error
// (HC_X509_ERR_INVALID_PEM, ORed with a Base64 code where that failed), or
// 1 when out of memory.  On failure `out` owns nothing.
int32_t TakeCertificateBytes(const uint8_t* in, std::size_t len, std::size_t textLen,
                             DerPiece& out);

// The length of the text at `in`: up to the first NUL, never past `len`.
std::size_t TextLength(const uint8_t* in, std::size_t len);

}  // namespace hc::x509
