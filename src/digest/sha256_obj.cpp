#include <cstring>

#include "digest/digest_classes.h"
#include "digest/padding_count.h"
#include "util/wipe.h"

CSHA256Obj::CSHA256Obj() {
    SetDisplayName(L"SHA-256 Object");
    std::memset(&m_ctx, 0, sizeof m_ctx);
}

CSHA256Obj::~CSHA256Obj() { hc::SecureWipe(&m_ctx, sizeof m_ctx); }

void CSHA256Obj::Init() { mbedtls_sha256_starts_ret(&m_ctx, /*is224=*/0); }

void CSHA256Obj::Update(const uint8_t* data, int32_t len) {
    if (len > 0) mbedtls_sha256_update_ret(&m_ctx, data, static_cast<size_t>(len));
}

void CSHA256Obj::Final(uint8_t* out) {
    mbedtls_sha256_finish_ret(&m_ctx, out);
    hc::digest::AdvancePastPadding64(m_ctx.total);
}
