// SPDX-License-Identifier: Apache-2.0
// Short-lived working storage of the engine: small sizes stay on the stack,
// larger ones go to the heap; both are wiped when the scope ends, because they
// hold plaintext, IVs or key-stream input.
#pragma once

#include <cstdint>

#include "hostcrypt/types.h"

namespace hc {
namespace cipher {

class WorkBuffer {
  public:
    WorkBuffer() = default;
    ~WorkBuffer();
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;

    // Makes room for `len` bytes; false when the heap cannot supply them.
    bool Allocate(uint32_t len);
    uint8_t* Data() { return data_; }

  private:
    static constexpr uint32_t kInline = 64;
    uint8_t inline_[kInline];
    uint8_t* data_ = inline_;
    uint8_t* heap_ = nullptr;
    uint32_t len_ = 0;
};

// A throw-away copy of a mechanism (for single-part and final calls, whose
// IV updates must not chain into the record).
class ScratchMechanism {
  public:
    ScratchMechanism() = default;
    ScratchMechanism(const ScratchMechanism&) = delete;
    ScratchMechanism& operator=(const ScratchMechanism&) = delete;

    // CKR_OK or CKR_HOST_MEMORY.
    CSP_RV CopyFrom(const CSP_CK_MECHANISM& source);
    CSP_CK_MECHANISM* Get() { return &mechanism_; }

  private:
    WorkBuffer parameter_;
    CSP_CK_MECHANISM mechanism_{0, nullptr, 0};
};

}  // namespace cipher
}  // namespace hc
