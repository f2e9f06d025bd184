// SPDX-License-Identifier: Apache-2.0
// The allocator of the out-of-memory tests: the test binary replaces malloc,
// calloc, realloc, free and the operator new/delete family, so that every
// allocation of hostcrypt, mbed TLS, OpenSSL and the C++ library is counted,
// and the N-th one after arming can be made to fail.  Sanitizer builds bring
// their own allocator: there the replacement is left out and the tests skip.
#pragma once

#include <cstdint>
#include <functional>

namespace oomtest {

// False where the replacement is left out (sanitizers, a C library without
// the __libc_ entry points).
bool Available();

// From now on, count allocations; the n-th one (n >= 1) fails, as do none
// after it.
void FailAllocation(uint64_t n);
// Stops counting; the number of allocations made since FailAllocation.
uint64_t Disarm();
// Counts on from `made` allocations (what Disarm returned), with the same
// allocation to fail: a sequence pauses the failures around its own checks.
void Resume(uint64_t made);

// Blocks allocated and not yet freed, over the whole process.
int64_t LiveBlocks();

// Runs `sequence` once without failures (it must succeed: the warm-up also
// makes the caches that live for the process), then with the N-th allocation
// failing for every N until a run makes fewer than N allocations.  The
// sequence returns true when every step reported success; it checks itself
// that a step reports either its success or one of its documented failures,
// and that everything a successful run produced is right.  After each failed
// run the harness checks that the next unfailed run succeeds and that no
// block is left behind (a one-time cache made on a failure path, such as a
// thread's error state, is told from a leak by repeating the pair).
// `firstFailing` skips the allocations before it (they are made, unfailed).
void ForEveryAllocation(const std::function<bool()>& sequence, uint64_t firstFailing = 1);

// The number of allocations `steps` makes, none failing.
uint64_t AllocationsOf(const std::function<void()>& steps);

}  // namespace oomtest
