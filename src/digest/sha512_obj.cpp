#include <cstring>

#include "digest/digest_classes.h"
#include "digest/padding_count.h"
#include "util/wipe.h"

CSHA512Family::CSHA512Family() { std::memset(&m_ctx, 0, sizeof m_ctx); }

CSHA512Family::~CSHA512Family() { hc::SecureWipe(&m_ctx, sizeof m_ctx); }

void CSHA512Family::Update(const uint8_t* data, int32_t len) {
    if (len > 0) mbedtls_sha512_update_ret(&m_ctx, data, static_cast<size_t>(len));
}

// Writes 48 bytes when the context carries the SHA-384 flag, 64 otherwise.
void CSHA512Family::Final(uint8_t* out) {
    mbedtls_sha512_finish_ret(&m_ctx, out);
    hc::digest::AdvancePastPadding128(m_ctx.total);
}

CSHA384Obj::CSHA384Obj() { SetDisplayName(L"SHA-384 Object"); }

void CSHA384Obj::Init() { mbedtls_sha512_starts_ret(&m_ctx, /*is384=*/1); }

CSHA512Obj::CSHA512Obj() { SetDisplayName(L"SHA-512 Object"); }

void CSHA512Obj::Init() { mbedtls_sha512_starts_ret(&m_ctx, /*is384=*/0); }
