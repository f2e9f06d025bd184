// CMD5Obj: the MD5 digest object runs on the same md5_* functions that the
// library exports, so both give one behaviour (including the continuation
// after Final: md5_finish counts the padding as absorbed bytes).
#include <cstring>

#include "digest/digest_classes.h"
#include "util/wipe.h"

CMD5Obj::CMD5Obj() {
    SetDisplayName(L"MD5 Object");
    std::memset(&m_ctx, 0, sizeof m_ctx);
}

CMD5Obj::~CMD5Obj() { hc::SecureWipe(&m_ctx, sizeof m_ctx); }

void CMD5Obj::Init() { md5_starts(&m_ctx); }

void CMD5Obj::Update(const uint8_t* data, int32_t len) { md5_update(&m_ctx, data, len); }

void CMD5Obj::Final(uint8_t* out) { md5_finish(&m_ctx, out); }
