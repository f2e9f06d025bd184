// SPDX-License-Identifier: Apache-2.0
// One owner for the records that tests create: the handle is deleted with
// Ex_DelKey at the end of its scope, whichever way the record was made.
#pragma once

#include <cstdint>

#include "common/test_util.h"
#include "hostcrypt/hostcrypt.h"

namespace hctest {

class KeyHandle {
  public:
    // Ex_GenKey with `keyGenMechanism`: the class's random value stays.
    explicit KeyHandle(uint32_t keyGenMechanism);
    // Ex_GenKey, then Ex_SetKey with `value`.
    KeyHandle(uint32_t keyGenMechanism, const Bytes& value);
    // Ex_SetKeyPair with `kp` on a new record.
    explicit KeyHandle(const CSP_RSA_KEY_PAIR& kp);
    ~KeyHandle();
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;

    CSP_HANDLE get() const { return handle_; }

  private:
    CSP_HANDLE handle_ = 0;
};

}  // namespace hctest
