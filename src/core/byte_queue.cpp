// SPDX-License-Identifier: Apache-2.0
#include "core/byte_queue.h"

#include <cstring>
#include <new>
#include <utility>

#include "util/wipe.h"

CSP_RV CByteQueue::Append(const uint8_t* bytes, uint32_t n) {
    if (n == 0) return CKR_OK;
    const uint32_t live = Live();
    if (static_cast<uint64_t>(ulEnd) + n <= ulCapacity) {
        std::memcpy(pData + ulEnd, bytes, n);
        ulEnd += n;
        return CKR_OK;
    }
    if (static_cast<uint64_t>(live) + n <= ulCapacity) {
        std::memmove(pData, pData + ulStart, live);
        ulStart = 0;
        ulEnd = live;
        std::memcpy(pData + ulEnd, bytes, n);
        ulEnd += n;
        return CKR_OK;
    }
    if (static_cast<uint64_t>(live) + n > UINT32_MAX) return CKR_HOST_MEMORY;
    const uint32_t size = live + n;
    uint8_t* grown = new (std::nothrow) uint8_t[size];
    if (grown == nullptr) return CKR_HOST_MEMORY;
    if (live != 0) std::memcpy(grown, pData + ulStart, live);
    std::memcpy(grown + live, bytes, n);
    // The old storage may hold plaintext or key-stream input.
    hc::WipeAndDeleteBytes(pData, ulCapacity);
    pData = grown;
    ulStart = 0;
    ulEnd = size;
    ulCapacity = size;
    return CKR_OK;
}

const uint8_t* CByteQueue::Peek(uint32_t n) const {
    return Live() >= n && pData != nullptr ? pData + ulStart : nullptr;
}

const uint8_t* CByteQueue::WholeBlocks(uint32_t reserve, uint32_t blockSize,
                                       uint32_t* pCount) const {
    const uint32_t live = Live();
    *pCount = 0;
    if (blockSize == 0 || static_cast<uint64_t>(live) < static_cast<uint64_t>(reserve) + blockSize)
        return nullptr;
    *pCount = blockSize * ((live - reserve) / blockSize);
    return pData + ulStart;
}

void CByteQueue::Consume(uint32_t n) { ulStart += n; }

void CByteQueue::Reset() {
    hc::WipeAndDeleteBytes(pData, ulCapacity);
    pData = nullptr;
    ulStart = ulEnd = ulCapacity = 0;
}

void CByteQueue::Swap(CByteQueue& other) {
    std::swap(pData, other.pData);
    std::swap(ulStart, other.ulStart);
    std::swap(ulEnd, other.ulEnd);
    std::swap(ulCapacity, other.ulCapacity);
}
