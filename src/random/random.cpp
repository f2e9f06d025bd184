// Random bytes: the calling thread's HAVEGE generator, its words XORed with as
// many bytes from the kernel's generator, so that keys and padding are never
// weaker than the operating system's source even where the timing jitter
// HAVEGE feeds on is poor (virtual machines).  The kernel's bytes are fetched
// for each request and never kept: a forked child, which inherits a copy of
// the HAVEGE state, still draws different bytes than its parent.  A failing
// kernel generator fails the fill.
#include "random/random.h"

#include <mbedtls/havege.h>

#include <cstring>
#include <new>

#include "hostcrypt/random.h"
#include "platform/kernel_random.h"
#include "util/wipe.h"

namespace {

// The HAVEGE state is some 40 KB: it lives on the heap (wiped before release),
// so that callers on small thread stacks are safe.
struct HavegeState {
    mbedtls_havege_state hs;
    HavegeState() { mbedtls_havege_init(&hs); }   // zeroes the state, fills the pool
    ~HavegeState() { mbedtls_havege_free(&hs); }  // wipes it
};

// The calling thread's generator, started at its first draw and released
// when the thread ends; null when it cannot be allocated.
HavegeState* ThreadGenerator() {
    struct Holder {
        HavegeState* state = nullptr;
        ~Holder() { delete state; }
    };
    thread_local Holder holder;
    if (holder.state == nullptr) holder.state = new (std::nothrow) HavegeState;
    return holder.state;
}

// HAVEGE writes each 32-bit word of its standard output in native order, so
// on the little-endian targets a draw of n bytes is ceil(n / 4) words, least
// significant byte first, the last word cut to its low bytes: the documented
// layout, drawn in one call per piece instead of one per word.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "words are drawn in native order");

// Writes ceil(len / 4) HAVEGE words XORed with the kernel's bytes.  False when
// no generator or no kernel bytes can be had (the buffer is then zeroed).
bool Fill(uint8_t* buf, std::size_t len) {
    HavegeState* gen = ThreadGenerator();
    if (gen == nullptr || !hc::platform::KernelRandomBytes(buf, len)) {
        hc::SecureWipe(buf, len);
        return false;
    }
    uint8_t words[256];  // a multiple of 4: pieces keep to word boundaries
    for (std::size_t offset = 0; offset < len;) {
        const std::size_t n = len - offset < sizeof words ? len - offset : sizeof words;
        mbedtls_havege_random(&gen->hs, words, n);
        for (std::size_t k = 0; k < n; ++k) buf[offset + k] ^= words[k];
        offset += n;
    }
    hc::SecureWipe(words, sizeof words);
    return true;
}

}  // namespace

uint32_t FillRandom(uint8_t* buf, uint32_t len) {
    if (buf == nullptr || len == 0) return 0;
    return Fill(buf, len) ? len : 0;
}

extern "C" HOSTCRYPT_API CSP_RV Ex_GenRandomBytes(uint8_t* pRandomData, uint32_t ulRandomLen) {
    if (pRandomData == nullptr || ulRandomLen == 0) return CKR_ARGUMENTS_BAD;
    return FillRandom(pRandomData, ulRandomLen) == ulRandomLen ? CKR_OK : CKR_GENERAL_ERROR;
}
