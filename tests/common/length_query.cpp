// SPDX-License-Identifier: Apache-2.0
#include "common/length_query.h"

namespace hctest {

Bytes CallWithLengthQuery(const OutputCall& call, CSP_RV* rv) {
    uint32_t len = 0;
    CSP_RV result = call(nullptr, &len);
    Bytes out;
    if (result == CKR_OK) {
        out.assign(len == 0 ? 1 : len, 0);
        result = call(out.data(), &len);
        out.resize(result == CKR_OK ? len : 0);
    }
    if (rv != nullptr) *rv = result;
    return out;
}

}  // namespace hctest
