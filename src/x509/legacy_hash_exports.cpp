// SPDX-License-Identifier: Apache-2.0
// md5_starts / md5_update / md5_finish / md5 and the sha1* functions: one
// template over OpenSSL's block functions, with the whole state kept in the
// caller's record.  Each call loads the record into an OpenSSL context, lets
// OpenSSL do the block work and stores the state back; ipad and opad are
// never touched.  The finish absorbs the padding like message bytes, so that
// the record goes on as the hash of message || padding.
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <cstring>

#include "hostcrypt/md5.h"
#include "hostcrypt/sha1.h"
#include "util/hash_padding.h"
#include "util/wipe.h"

// The block functions are deprecated in OpenSSL 3.0 but present; the warning
// is silenced in this file only.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

struct Md5Traits {
    using Record = md5_context;
    using Ctx = MD5_CTX;
    static constexpr int kWords = 4;
    static constexpr hc::LengthOrder kOrder = hc::LengthOrder::kLittleEndian;
    static void Init(Ctx* c) { MD5_Init(c); }
    static void Update(Ctx* c, const void* data, std::size_t len) { MD5_Update(c, data, len); }
    static void GetState(const Ctx& c, uint32_t s[]) {
        s[0] = c.A, s[1] = c.B, s[2] = c.C, s[3] = c.D;
    }
    static void SetState(Ctx& c, const uint32_t s[]) {
        c.A = s[0], c.B = s[1], c.C = s[2], c.D = s[3];
    }
};

struct Sha1Traits {
    using Record = sha1_context;
    using Ctx = SHA_CTX;
    static constexpr int kWords = 5;
    static constexpr hc::LengthOrder kOrder = hc::LengthOrder::kBigEndian;
    static void Init(Ctx* c) { SHA1_Init(c); }
    static void Update(Ctx* c, const void* data, std::size_t len) { SHA1_Update(c, data, len); }
    static void GetState(const Ctx& c, uint32_t s[]) {
        s[0] = c.h0, s[1] = c.h1, s[2] = c.h2, s[3] = c.h3, s[4] = c.h4;
    }
    static void SetState(Ctx& c, const uint32_t s[]) {
        c.h0 = s[0], c.h1 = s[1], c.h2 = s[2], c.h3 = s[3], c.h4 = s[4];
    }
};

template <typename T>
struct LegacyHash {
    using Record = typename T::Record;
    using Ctx = typename T::Ctx;

    static uint64_t Bytes(const Record& r) { return uint64_t{r.total[1]} << 32 | r.total[0]; }

    // The record's state as an OpenSSL context: the bit counter from the byte
    // counter, the partial block into the context's buffer.
    static void Load(const Record& r, Ctx& c) {
        std::memset(&c, 0, sizeof c);
        T::SetState(c, r.state);
        const uint64_t bits = Bytes(r) << 3;
        c.Nl = static_cast<uint32_t>(bits);
        c.Nh = static_cast<uint32_t>(bits >> 32);
        c.num = r.total[0] & 0x3F;
        std::memcpy(c.data, r.buffer, c.num);
    }

    // Absorbs len bytes into the record through a working context that is
    // wiped afterwards (the partial block may hold secret message bytes).  The
    // byte counter is advanced here, exactly as the record counts it.
    static void Absorb(Record& r, const unsigned char* input, std::size_t len) {
        Ctx c;
        Load(r, c);
        T::Update(&c, input, len);
        T::GetState(c, r.state);
        const uint64_t total = Bytes(r) + len;
        r.total[0] = static_cast<uint32_t>(total);
        r.total[1] = static_cast<uint32_t>(total >> 32);
        std::memcpy(r.buffer, c.data, c.num);
        hc::SecureWipe(&c, sizeof c);
    }

    static void Starts(Record* r) {
        if (r == nullptr) return;
        Ctx c;
        T::Init(&c);
        T::GetState(c, r->state);
        r->total[0] = r->total[1] = 0;
        hc::SecureWipe(&c, sizeof c);
    }

    static void Update(Record* r, const unsigned char* input, int32_t ilen) {
        if (r == nullptr || input == nullptr || ilen <= 0) return;
        Absorb(*r, input, static_cast<std::size_t>(ilen));
    }

    static void Finish(Record* r, unsigned char* output) {
        if (r == nullptr || output == nullptr) return;
        uint8_t padding[hc::kMaxHashPadding];
        const uint64_t bits = Bytes(*r) << 3;
        const std::size_t n = hc::MakeHashPadding(bits, 0, 64, 8, T::kOrder, padding);
        Absorb(*r, padding, n);
        for (int i = 0; i < T::kWords; ++i)
            for (int b = 0; b < 4; ++b) {
                const int shift = 8 * (T::kOrder == hc::LengthOrder::kBigEndian ? 3 - b : b);
                output[4 * i + b] = static_cast<unsigned char>(r->state[i] >> shift);
            }
    }

    static void OneCall(const unsigned char* input, int32_t ilen, unsigned char* output) {
        if (output == nullptr) return;
        Record r;
        std::memset(&r, 0, sizeof r);
        Starts(&r);
        Update(&r, input, ilen);
        Finish(&r, output);
        hc::SecureWipe(&r, sizeof r);
    }
};

using Md5 = LegacyHash<Md5Traits>;
using Sha1 = LegacyHash<Sha1Traits>;

}  // namespace

extern "C" HOSTCRYPT_API void md5_starts(md5_context* ctx) { Md5::Starts(ctx); }

extern "C" HOSTCRYPT_API void md5_update(md5_context* ctx, const unsigned char* input,
                                         int32_t ilen) {
    Md5::Update(ctx, input, ilen);
}

extern "C" HOSTCRYPT_API void md5_finish(md5_context* ctx, unsigned char output[16]) {
    Md5::Finish(ctx, output);
}

extern "C" HOSTCRYPT_API void md5(const unsigned char* input, int32_t ilen,
                                  unsigned char output[16]) {
    Md5::OneCall(input, ilen, output);
}

extern "C" HOSTCRYPT_API void sha1_starts(sha1_context* ctx) { Sha1::Starts(ctx); }

extern "C" HOSTCRYPT_API void sha1_update(sha1_context* ctx, const unsigned char* input,
                                          int32_t ilen) {
    Sha1::Update(ctx, input, ilen);
}

extern "C" HOSTCRYPT_API void sha1_finish(sha1_context* ctx, unsigned char output[20]) {
    Sha1::Finish(ctx, output);
}

extern "C" HOSTCRYPT_API void sha1(const unsigned char* input, int32_t ilen,
                                   unsigned char output[20]) {
    Sha1::OneCall(input, ilen, output);
}
