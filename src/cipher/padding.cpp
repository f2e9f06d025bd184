#include "cipher/padding.h"

#include <cstring>

#include "hostcrypt/types.h"
#include "util/declassify.h"

namespace {
// Vendor numbers that the classification lists though no key object takes them.
constexpr uint32_t kVendorUnpadded[] = {0x80000023, 0x80000024, 0x8000002A, 0x8000002B};
constexpr uint32_t kVendorPadded[] = {0x80000025, 0x8000002C};
}  // namespace

PaddingClass ClassifyPadding(uint32_t mechanism) {
    switch (mechanism) {
        case CKM_RC2_CBC_PAD:
        case CKM_DES_CBC_PAD:
        case CKM_DES3_CBC_PAD:
        case CKM_AES_CBC_PAD:
            return PaddingClass::kPadded;
        case CKM_RC2_ECB:
        case CKM_RC2_CBC:
        case CKM_RC4:
        case CKM_DES_ECB:
        case CKM_DES_CBC:
        case CKM_DES3_ECB:
        case CKM_DES3_CBC:
        case CKM_DES_OFB64:
        case CKM_DES_OFB8:
        case CKM_DES_CFB64:
        case CKM_DES_CFB8:
        case CKM_AES_ECB:
        case CKM_AES_CBC:
            return PaddingClass::kUnpadded;
        default:
            break;
    }
    for (uint32_t v : kVendorUnpadded)
        if (mechanism == v) return PaddingClass::kUnpadded;
    for (uint32_t v : kVendorPadded)
        if (mechanism == v) return PaddingClass::kPadded;
    return PaddingClass::kInvalid;
}

void WritePad(uint8_t* out, uint32_t padLen) { std::memset(out, static_cast<int>(padLen), padLen); }

// The last byte is plaintext: it is checked without a branch on it, and only
// the verdict and the plaintext length, which the call makes public anyway,
// are declassified.
bool UnpaddedLength(const uint8_t* data, uint32_t n, uint32_t unit, uint32_t* pPlainLen) {
    if (n < unit || n == 0) return false;
    const uint32_t v = data[n - 1];
    // v - 1 wraps (top bit set) for 0, unit - v for anything above the unit.
    const uint32_t bad = ((v - 1) | (unit - v)) >> 31;
    if (hc::DeclassifyValue(bad) != 0) return false;
    *pPlainLen = hc::DeclassifyValue(n - v);
    return true;
}
