// SPDX-License-Identifier: Apache-2.0
// The per-operation scalar k, shared by signing and encryption.
#include "sm2/scalar_draw.h"
#include "sm2/sm2_ops.h"
#include "util/declassify.h"
#include "util/wipe.h"

namespace hc {
namespace {
bool DrawRandomScalar(void*, uint8_t k[32]) { return random_scalar(k); }
}  // namespace

const Sm2ScalarSource& DefaultScalarSource() {
    static const Sm2ScalarSource source{&DrawRandomScalar, nullptr};
    return source;
}

bool DrawNonce(const Sm2ScalarSource& source, sm2::Sc& k) {
    uint8_t bytes[32];
    const bool drawn = source.draw(source.user, bytes);
    const bool ok = drawn && DeclassifyValue(ScalarFromBytesInRange(k, bytes)) != 0;
    SecureWipe(bytes, sizeof(bytes));
    return ok;
}

}  // namespace hc
