#include <cstring>

#include "common/wipe.h"
#include "digest/digest_classes.h"
#include "digest/padding_count.h"

CSHA1Obj::CSHA1Obj() {
    SetDisplayName(L"SHA-1 Object");
    std::memset(&m_ctx, 0, sizeof m_ctx);
}

CSHA1Obj::~CSHA1Obj() { hc::SecureWipe(&m_ctx, sizeof m_ctx); }

void CSHA1Obj::Init() { mbedtls_sha1_starts_ret(&m_ctx); }

void CSHA1Obj::Update(const uint8_t* data, int32_t len) {
    if (len > 0) mbedtls_sha1_update_ret(&m_ctx, data, static_cast<size_t>(len));
}

void CSHA1Obj::Final(uint8_t* out) {
    mbedtls_sha1_finish_ret(&m_ctx, out);
    hc::digest::AdvancePastPadding64(m_ctx.total);
}
