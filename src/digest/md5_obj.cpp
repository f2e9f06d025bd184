#include <cstring>

#include "common/wipe.h"
#include "digest/digest_classes.h"
#include "digest/padding_count.h"

CMD5Obj::CMD5Obj() {
    SetDisplayName(L"MD5 Object");
    std::memset(&m_ctx, 0, sizeof m_ctx);
}

CMD5Obj::~CMD5Obj() { hc::SecureWipe(&m_ctx, sizeof m_ctx); }

void CMD5Obj::Init() { mbedtls_md5_starts_ret(&m_ctx); }

void CMD5Obj::Update(const uint8_t* data, int32_t len) {
    if (len > 0) mbedtls_md5_update_ret(&m_ctx, data, static_cast<size_t>(len));
}

void CMD5Obj::Final(uint8_t* out) {
    mbedtls_md5_finish_ret(&m_ctx, out);
    hc::digest::AdvancePastPadding64(m_ctx.total);
}
