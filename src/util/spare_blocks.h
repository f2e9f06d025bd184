// SPDX-License-Identifier: Apache-2.0
// A few freed heap blocks of one size, kept for the next allocation of that
// size.  Records and digest objects are made and destroyed per message by
// hosts that hash many short messages; reusing their blocks saves the
// allocator's round trip.  Lock-free, so any thread may take and give; blocks
// still kept at exit stay reachable from here, and the owner frees them at
// unload (Release).  Owners wipe a block before
// they give it back.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>

// Under AddressSanitizer nothing is kept, so that a use after free still
// meets a freed block.
#if defined(__SANITIZE_ADDRESS__)
#define HC_KEEP_SPARE_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HC_KEEP_SPARE_BLOCKS 0
#endif
#endif
#ifndef HC_KEEP_SPARE_BLOCKS
#define HC_KEEP_SPARE_BLOCKS 1
#endif

namespace hc {

template <std::size_t kSize, std::size_t kKept = 4>
class SpareBlocks {
  public:
    // A block of kSize bytes (a kept one, or a fresh one), null when out of memory.
    void* Take() {
        if (!HC_KEEP_SPARE_BLOCKS) return ::operator new(kSize, std::nothrow);
        for (auto& kept : kept_) {
            if (kept.load(std::memory_order_relaxed) == nullptr) continue;
            if (void* p = kept.exchange(nullptr, std::memory_order_acquire)) return p;
        }
        return ::operator new(kSize, std::nothrow);
    }

    // Keeps `p` (from Take) when there is room, else frees it.
    void Give(void* p) {
        if (!HC_KEEP_SPARE_BLOCKS) return ::operator delete(p);
        for (auto& kept : kept_) {
            void* empty = nullptr;
            if (kept.load(std::memory_order_relaxed) == nullptr &&
                kept.compare_exchange_strong(empty, p, std::memory_order_release))
                return;
        }
        ::operator delete(p);
    }

    // Frees the kept blocks (at unload).
    void Release() {
        for (auto& kept : kept_)
            ::operator delete(kept.exchange(nullptr, std::memory_order_acquire));
    }

  private:
    std::atomic<void*> kept_[kKept] = {};
};

}  // namespace hc
