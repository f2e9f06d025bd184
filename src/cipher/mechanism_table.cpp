// SPDX-License-Identifier: Apache-2.0
#include "cipher/mechanism_table.h"

namespace hc {
namespace cipher {

namespace {

using B = BlockFamily;
using M = BlockMode;
using P = Padding;

constexpr MechanismRow Symmetric(uint32_t mechanism, Padding padding, BlockFamily family,
                                 BlockMode mode) {
    return {mechanism, KeySlot::kSecret, padding, true, family, mode, 0, 0, CKR_OK};
}

// CBC: the IV at `ivOffset` in a parameter of at least `parameterLen` bytes.
constexpr MechanismRow Chained(uint32_t mechanism, Padding padding, BlockFamily family,
                               uint32_t parameterLen, uint32_t ivOffset, CSP_RV shortParameter) {
    return {mechanism, KeySlot::kSecret, padding,  true,          family,
            M::kCbc,   parameterLen,     ivOffset, shortParameter};
}

// Numbers that the padding classification lists though no key object runs them
// (family and mode are then never read).
constexpr MechanismRow Untransformed(uint32_t mechanism, Padding padding) {
    return {mechanism, KeySlot::kSecret, padding, false, B::kDes, M::kEcb, 0, 0, CKR_OK};
}

// RSA: the record's RSA key objects, in one piece (family and mode never read).
constexpr MechanismRow WholeMessage(uint32_t mechanism) {
    return {mechanism, KeySlot::kRsa, P::kInvalid, false, B::kDes, M::kEcb, 0, 0, CKR_OK};
}

// A missing or short IV: RC2 answers as for a missing parameter, DES and triple
// DES as for a bad one, AES as for a mechanism it does not take; each matches
// what the key class answers at Init.
constexpr MechanismRow kRows[] = {
    // AES first: the lookup walks the rows in order, and AES is the common case.
    Symmetric(CKM_AES_ECB, P::kUnpadded, B::kAes, M::kEcb),
    Chained(CKM_AES_CBC, P::kUnpadded, B::kAes, 16, 0, CKR_MECHANISM_INVALID),
    Chained(CKM_AES_CBC_PAD, P::kPadded, B::kAes, 16, 0, CKR_MECHANISM_INVALID),
    Symmetric(CKM_RC2_ECB, P::kUnpadded, B::kRc2, M::kEcb),
    Chained(CKM_RC2_CBC, P::kUnpadded, B::kRc2, 12, 4, CKR_ARGUMENTS_BAD),  // bits word, IV
    Chained(CKM_RC2_CBC_PAD, P::kPadded, B::kRc2, 12, 4, CKR_ARGUMENTS_BAD),
    Symmetric(CKM_RC4, P::kUnpadded, B::kRc4, M::kStream),
    Symmetric(CKM_DES_ECB, P::kUnpadded, B::kDes, M::kEcb),
    Chained(CKM_DES_CBC, P::kUnpadded, B::kDes, 8, 0, CKR_MECHANISM_PARAM_INVALID),
    Chained(CKM_DES_CBC_PAD, P::kPadded, B::kDes, 8, 0, CKR_MECHANISM_PARAM_INVALID),
    Symmetric(CKM_DES3_ECB, P::kUnpadded, B::kDes, M::kEcb),
    Chained(CKM_DES3_CBC, P::kUnpadded, B::kDes, 8, 0, CKR_MECHANISM_PARAM_INVALID),
    Chained(CKM_DES3_CBC_PAD, P::kPadded, B::kDes, 8, 0, CKR_MECHANISM_PARAM_INVALID),
    Untransformed(CKM_DES_OFB64, P::kUnpadded),
    Untransformed(CKM_DES_OFB8, P::kUnpadded),
    Untransformed(CKM_DES_CFB64, P::kUnpadded),
    Untransformed(CKM_DES_CFB8, P::kUnpadded),
    Untransformed(0x80000023, P::kUnpadded),
    Untransformed(0x80000024, P::kUnpadded),
    Untransformed(0x8000002A, P::kUnpadded),
    Untransformed(0x8000002B, P::kUnpadded),
    Untransformed(0x80000025, P::kPadded),
    Untransformed(0x8000002C, P::kPadded),
    WholeMessage(CKM_RSA_PKCS),
    WholeMessage(CKM_RSA_X_509),
};

constexpr MechanismRow kUnlisted = Untransformed(0, P::kInvalid);

}  // namespace

const MechanismRow& RowOf(uint32_t mechanism) {
    for (const MechanismRow& row : kRows)
        if (row.mechanism == mechanism) return row;
    return kUnlisted;
}

}  // namespace cipher
}  // namespace hc
