// SPDX-License-Identifier: Apache-2.0
#include "cipher/scratch.h"

#include <cstring>
#include <new>

#include "util/wipe.h"

namespace hc {
namespace cipher {

WorkBuffer::~WorkBuffer() {
    if (heap_ != nullptr)
        hc::WipeAndDeleteBytes(heap_, len_);
    else
        hc::SecureWipe(inline_, len_);
}

bool WorkBuffer::Allocate(uint32_t len) {
    if (len <= kInline && heap_ == nullptr) {
        len_ = len > len_ ? len : len_;
        return true;
    }
    auto* fresh = new (std::nothrow) uint8_t[len == 0 ? 1 : len];
    if (fresh == nullptr) return false;
    if (heap_ != nullptr)
        hc::WipeAndDeleteBytes(heap_, len_);
    else
        hc::SecureWipe(inline_, len_);
    heap_ = fresh;
    data_ = fresh;
    len_ = len;
    return true;
}

CSP_RV ScratchMechanism::CopyFrom(const CSP_CK_MECHANISM& source) {
    mechanism_ = CSP_CK_MECHANISM{source.mechanism, nullptr, source.ulParameterLen};
    if (source.ulParameterLen == 0 || source.pParameter == nullptr) {
        mechanism_.ulParameterLen = source.pParameter == nullptr ? 0 : source.ulParameterLen;
        return CKR_OK;
    }
    if (!parameter_.Allocate(source.ulParameterLen)) return CKR_HOST_MEMORY;
    std::memcpy(parameter_.Data(), source.pParameter, source.ulParameterLen);
    mechanism_.pParameter = parameter_.Data();
    return CKR_OK;
}

}  // namespace cipher
}  // namespace hc
