// SPDX-License-Identifier: Apache-2.0
// Marks for the constant-time check under valgrind memcheck.  A test marks the
// secret bytes undefined (Classify); memcheck then reports every branch and
// every memory index that depends on them.  Where a value derived from a
// secret legitimately becomes public (a verdict, a length, a rejected draw),
// the library says so with Declassify, so that the released library itself
// can be checked under valgrind by anyone.  Without valgrind's header at build
// time both are empty; under a plain run they cost a few instructions.
#pragma once

#include <cstddef>

#if defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define HC_HAVE_MEMCHECK 1
#endif
#endif

namespace hc {

// The `len` bytes at `p` are public from here on.
inline void Declassify(const void* p, std::size_t len) {
#ifdef HC_HAVE_MEMCHECK
    (void)VALGRIND_MAKE_MEM_DEFINED(p, len);
#else
    (void)p;
    (void)len;
#endif
}

// A secret-derived value that is public from here on (a verdict, a length).
template <typename T>
inline T DeclassifyValue(T value) {
    Declassify(&value, sizeof value);
    return value;
}

// Tests: the `len` bytes at `p` are secret from here on.
inline void Classify(const void* p, std::size_t len) {
#ifdef HC_HAVE_MEMCHECK
    (void)VALGRIND_MAKE_MEM_UNDEFINED(p, len);
#else
    (void)p;
    (void)len;
#endif
}

// True when the process runs under valgrind (tests print what they checked).
inline bool RunningOnValgrind() {
#ifdef HC_HAVE_MEMCHECK
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

}  // namespace hc
