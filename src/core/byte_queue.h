// SPDX-License-Identifier: Apache-2.0
// CByteQueue: the bytes that an operation holds back between update calls.
// A plain record (an all-zero queue is empty and owns nothing), so that a
// zeroed context record starts with an empty queue.
#pragma once

#include <cstdint>

#include "hostcrypt/types.h"

struct CByteQueue {
    uint8_t* pData;       // owned storage, or null
    uint32_t ulStart;     // offset of the first live byte
    uint32_t ulEnd;       // one past the last live byte
    uint32_t ulCapacity;  // size of pData

    uint32_t Live() const { return ulEnd - ulStart; }

    // Appends n bytes: in place when they fit after ulEnd, else after moving
    // the live bytes to the front when they fit then, else into new storage of
    // exactly live + n bytes.  CKR_HOST_MEMORY leaves the queue as it was.
    CSP_RV Append(const uint8_t* bytes, uint32_t n);
    // The first live byte if at least n bytes are live, else null.
    const uint8_t* Peek(uint32_t n) const;
    // Every whole block beyond `reserve` bytes: count = blockSize *
    // floor((live - reserve) / blockSize); (null, 0) when live < reserve + blockSize.
    const uint8_t* WholeBlocks(uint32_t reserve, uint32_t blockSize, uint32_t* pCount) const;
    // Drops n live bytes from the front; n is at most Live().
    void Consume(uint32_t n);
    // Wipes and frees the storage; all fields zero.
    void Reset();
    // Exchanges all four fields with `other`.
    void Swap(CByteQueue& other);
};
