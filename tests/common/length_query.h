// SPDX-License-Identifier: Apache-2.0
// The PKCS#11 output convention seen from the caller: ask for the length with a
// null output, then call again with a buffer of that length.
#pragma once

#include <cstdint>
#include <functional>

#include "common/test_util.h"
#include "hostcrypt/hostcrypt.h"

namespace hctest {

// The output of a call that writes to (out, *len).
using OutputCall = std::function<CSP_RV(uint8_t* out, uint32_t* len)>;

// Calls `call` with a null output to learn the length, then with a buffer of
// that capacity, and returns what it wrote.  The buffer always has at least
// one byte, so that an announced length of 0 is not another length query.
// `rv` receives the first result other than CKR_OK (CKR_OK when both calls
// succeed); the output is empty unless both succeed.
Bytes CallWithLengthQuery(const OutputCall& call, CSP_RV* rv = nullptr);

}  // namespace hctest
