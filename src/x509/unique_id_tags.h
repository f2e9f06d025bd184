// SPDX-License-Identifier: Apache-2.0
// The unique identifiers of a version 2 or 3 certificate, issuerUniqueID [1]
// and subjectUniqueID [2], are IMPLICIT BIT STRINGs: primitive, tags 0x81 and
// 0x82.  mbed TLS 2.28 reads them only in a constructed form (0xA1, 0xA2),
// which DER never produces.  While mbed TLS parses, the tags that follow the
// SubjectPublicKeyInfo have their constructed bit swapped: the standard form
// is then read, with its contents as the identifier, and the constructed form
// is refused the way a standard reader refuses it.
#pragma once

#include <cstddef>

namespace hc::x509 {

class UniqueIdTagSwap {
  public:
    // Swaps the tags of the (at most two) unique-identifier elements in the
    // to-be-signed part of the certificate at `der`; a certificate whose
    // skeleton cannot be walked is left as it is.
    UniqueIdTagSwap(unsigned char* der, std::size_t len);
    // Puts the original tags back.
    ~UniqueIdTagSwap();
    UniqueIdTagSwap(const UniqueIdTagSwap&) = delete;
    UniqueIdTagSwap& operator=(const UniqueIdTagSwap&) = delete;

  private:
    unsigned char* swapped_[2] = {nullptr, nullptr};
};

}  // namespace hc::x509
