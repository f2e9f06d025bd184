// s*G + t*P for verification, where s, t and P are all public.
#include "sm2/scalar_mult.h"

namespace hc {
namespace sm2 {

void MulPublicSum(Point& r, const Sc& s, const Sc& t, const Affine& p) {
    Point sG, tP;
    MulBase(sG, s);
    MulSecret(tP, t, p);
    PointAdd(r, sG, tP);
}

}  // namespace sm2
}  // namespace hc
