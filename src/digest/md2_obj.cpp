#include <cstring>

#include "digest/digest_classes.h"
#include "util/wipe.h"

CMD2Obj::CMD2Obj() {
    SetDisplayName(L"MD2 Object");
    std::memset(&m_ctx, 0, sizeof m_ctx);
}

CMD2Obj::~CMD2Obj() { hc::SecureWipe(&m_ctx, sizeof m_ctx); }

void CMD2Obj::Init() { mbedtls_md2_starts_ret(&m_ctx); }

void CMD2Obj::Update(const uint8_t* data, int32_t len) {
    if (len > 0) mbedtls_md2_update_ret(&m_ctx, data, static_cast<size_t>(len));
}

// MD2's finish leaves its state as the padding and checksum blocks made it;
// later updates continue from there.
void CMD2Obj::Final(uint8_t* out) { mbedtls_md2_finish_ret(&m_ctx, out); }
