// CSHA1Obj: the SHA-1 digest object runs on the same sha1_* functions that the
// library exports, so both give one behaviour (including the continuation
// after Final: sha1_finish counts the padding as absorbed bytes).
#include <cstring>

#include "digest/digest_classes.h"
#include "util/wipe.h"

CSHA1Obj::CSHA1Obj() {
    SetDisplayName(L"SHA-1 Object");
    std::memset(&m_ctx, 0, sizeof m_ctx);
}

CSHA1Obj::~CSHA1Obj() { hc::SecureWipe(&m_ctx, sizeof m_ctx); }

void CSHA1Obj::Init() { sha1_starts(&m_ctx); }

void CSHA1Obj::Update(const uint8_t* data, int32_t len) { sha1_update(&m_ctx, data, len); }

void CSHA1Obj::Final(uint8_t* out) { sha1_finish(&m_ctx, out); }
