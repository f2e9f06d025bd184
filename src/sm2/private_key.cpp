// SPDX-License-Identifier: Apache-2.0
#include "sm2/private_key.h"

#include "sm2/scalar_mult.h"
#include "util/declassify.h"
#include "util/wipe.h"

namespace hc {

bool LoadPrivateScalar(sm2::Sc& d, const uint8_t bytes[32]) {
    constexpr sm2::Sc kOrderMinus1 = sm2::LimbsFromHex<sm2::Limb>(
        "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54122");
    sm2::LimbsFromBytes(d, bytes);
    const sm2::Limb inRange =
        static_cast<sm2::Limb>(~sm2::IsZeroMask(d) & sm2::LessMask(d, kOrderMinus1));
    return DeclassifyValue(inRange) != 0;
}

void PublicKeyOf(uint8_t xy[64], const sm2::Sc& d) {
    sm2::Point p;
    sm2::MulBase(p, d);
    sm2::Affine a;
    sm2::PointToAffine(a, p);  // d in [1, n - 2]: never the point at infinity
    sm2::AffineToBytes(xy, a);
    SecureWipe(&p, sizeof(p));
    Declassify(xy, 64);
}

}  // namespace hc
