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

namespace {

// All ones when a < b, else 0 (both below 2^31).
uint32_t MaskLess(uint32_t a, uint32_t b) { return 0u - ((a - b) >> 31); }

}  // namespace

bool UnpaddedLength(const uint8_t* data, uint32_t n, uint32_t unit, uint32_t* pPlainLen) {
    // The lengths are public; the bytes are secret.
    if (unit == 0 || unit > kMaxPadUnit || n < unit) return false;
    const uint8_t* last = data + (n - unit);
    const uint32_t v = last[unit - 1];
    // 1 <= v <= unit, and every one of the last v bytes holds v: the loop
    // visits every byte of the last unit whatever v is, and folds each
    // difference into one word without a branch or an index on the bytes.
    uint32_t bad = MaskLess(v, 1) | MaskLess(unit, v);
    for (uint32_t i = 0; i < unit; ++i) {
        const uint32_t inPad = MaskLess(i, v);
        bad |= inPad & (last[unit - 1 - i] ^ v);
    }
    // Only the verdict and, when it is good, the plaintext length become
    // public.
    const uint32_t good = hc::DeclassifyValue(1u & ((bad - 1) >> 31) & ~(bad >> 31));
    if (good == 0) return false;
    *pPlainLen = n - hc::DeclassifyValue(v);
    return true;
}
