// SPDX-License-Identifier: Apache-2.0
#include "counting_allocator.h"

#include <gtest/gtest.h>
#include <openssl/err.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HC_OOM_REPLACE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define HC_OOM_REPLACE 0
#endif
#endif
#if !defined(HC_OOM_REPLACE)
#if defined(__GLIBC__)
#define HC_OOM_REPLACE 1
#else
#define HC_OOM_REPLACE 0
#endif
#endif

namespace {

std::atomic<bool> g_armed{false};
std::atomic<uint64_t> g_count{0};
std::atomic<uint64_t> g_failAt{0};
std::atomic<int64_t> g_live{0};

// True when this allocation is the one to fail.
[[maybe_unused]] bool ShouldFail() {
    if (!g_armed.load(std::memory_order_relaxed)) return false;
    const uint64_t n = g_count.fetch_add(1, std::memory_order_relaxed) + 1;
    return n == g_failAt.load(std::memory_order_relaxed);
}

}  // namespace

#if HC_OOM_REPLACE
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
    if (ShouldFail()) return nullptr;
    void* p = __libc_malloc(n);
    if (p != nullptr) g_live.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void* calloc(size_t count, size_t size) {
    if (ShouldFail()) return nullptr;
    void* p = __libc_calloc(count, size);
    if (p != nullptr) g_live.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void* realloc(void* old, size_t n) {
    if (old == nullptr) return malloc(n);
    if (n == 0) {
        free(old);
        return nullptr;
    }
    if (ShouldFail()) return nullptr;
    return __libc_realloc(old, n);
}

void free(void* p) {
    if (p == nullptr) return;
    g_live.fetch_sub(1, std::memory_order_relaxed);
    __libc_free(p);
}
}  // extern "C"

void* operator new(std::size_t n) {
    void* p = malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return malloc(n == 0 ? 1 : n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return malloc(n == 0 ? 1 : n);
}
extern "C" void* __libc_memalign(size_t, size_t);
void* operator new(std::size_t n, std::align_val_t align) {
    void* p = ShouldFail() ? nullptr : __libc_memalign(static_cast<size_t>(align), n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    g_live.fetch_add(1, std::memory_order_relaxed);
    return p;
}
void* operator new[](std::size_t n, std::align_val_t align) { return operator new(n, align); }
void operator delete(void* p, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { free(p); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, std::size_t) noexcept { free(p); }
void operator delete[](void* p, std::size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }
#endif

namespace oomtest {

bool Available() { return HC_OOM_REPLACE != 0; }

void FailAllocation(uint64_t n) {
    g_count = 0;
    g_failAt = n;
    g_armed = true;
}

uint64_t Disarm() {
    g_armed = false;
    return g_count.load();
}

void Resume(uint64_t made) {
    g_count = made;
    g_armed = true;
}

uint64_t AllocationsOf(const std::function<void()>& steps) {
    FailAllocation(0);  // counts, fails nothing
    steps();
    return Disarm();
}

int64_t LiveBlocks() { return g_live.load(); }

void ForEveryAllocation(const std::function<bool()>& sequence, uint64_t firstFailing) {
    if (!Available()) GTEST_SKIP() << "the allocator is the sanitizer's in this build";
    g_failAt = 0;  // the unfailed runs: a sequence that pauses and resumes fails nothing
    ASSERT_TRUE(sequence()) << "the sequence fails without any allocation failing";
    ASSERT_TRUE(sequence()) << "the sequence fails the second time";
    constexpr uint64_t kMostAllocations = 1000000;
    // The thread's OpenSSL error queue is emptied around each measurement:
    // entries an export leaves there are OpenSSL's per-thread state and the
    // subject of a check of their own (no export leaves anything there), not
    // blocks that the library keeps.
    for (uint64_t n = firstFailing; n < kMostAllocations; ++n) {
        ERR_clear_error();
        const int64_t before = LiveBlocks();
        FailAllocation(n);
        const bool succeeded = sequence();
        const uint64_t made = Disarm();
        if (made < n) {
            EXPECT_TRUE(succeeded) << "nothing failed at " << n << ", yet the sequence did";
            std::printf("every one of allocations %llu to %llu failed in turn\n",
                        static_cast<unsigned long long>(firstFailing),
                        static_cast<unsigned long long>(n - 1));
            return;
        }
        // A failure is allowed here: the sequence checked its result codes.
        EXPECT_TRUE(sequence()) << "the unfailed run after failing allocation " << n
                                << " does not succeed";
        ERR_clear_error();
        if (LiveBlocks() != before) {
            // Repeat the pair: a block made once for the process stays, a leak grows.
            const int64_t again = LiveBlocks();
            FailAllocation(n);
            sequence();
            Disarm();
            sequence();
            ERR_clear_error();
            EXPECT_EQ(LiveBlocks(), again)
                << "blocks left behind when allocation " << n << " fails";
        }
        if (testing::Test::HasFailure()) return;  // the first failing N is the report
    }
    ADD_FAILURE() << "the sequence makes more than " << kMostAllocations << " allocations";
}

}  // namespace oomtest
