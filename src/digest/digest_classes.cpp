#include "digest/digest_classes.h"

#include <cstring>

#include "digest/hash_backend.h"
#include "util/spare_blocks.h"
#include "util/wipe.h"

namespace {

// Every class has the base's size (none adds members), so one kind of block serves all.
hc::SpareBlocks<sizeof(CHashDigestObj)>& SpareDigestBlocks() {
    static auto* const spare = new hc::SpareBlocks<sizeof(CHashDigestObj)>;  // never destroyed
    return *spare;
}

}  // namespace

void* CHashDigestObj::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (size != sizeof(CHashDigestObj)) return ::operator new(size, std::nothrow);
    return SpareDigestBlocks().Take();
}

void* CHashDigestObj::operator new(std::size_t size) {
    void* p = operator new(size, std::nothrow);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void CHashDigestObj::operator delete(void* p, std::size_t size) noexcept {
    if (p == nullptr) return;
    if (size != sizeof(CHashDigestObj)) return ::operator delete(p);
    SpareDigestBlocks().Give(p);
}

CHashDigestObj::CHashDigestObj(const wchar_t* displayName, const hc::digest::HashBackend& backend)
    : m_backend(backend) {
    SetDisplayName(displayName);
    std::memset(m_state, 0, sizeof m_state);
}

// The state may hold message bytes (the partial block).
CHashDigestObj::~CHashDigestObj() { hc::SecureWipe(m_state, sizeof m_state); }

void CHashDigestObj::Init() { m_backend.init(m_state); }

void CHashDigestObj::Update(const uint8_t* data, int32_t len) {
    if (len > 0) m_backend.update(m_state, data, static_cast<std::size_t>(len));
}

void CHashDigestObj::Final(uint8_t* out) { m_backend.final(m_state, out); }

uint32_t CHashDigestObj::GetLength() const { return m_backend.length; }

CMD2Obj::CMD2Obj() : CHashDigestObj(L"MD2 Object", hc::digest::kMd2Backend) {}
CMD5Obj::CMD5Obj() : CHashDigestObj(L"MD5 Object", hc::digest::kMd5Backend) {}
CSHA1Obj::CSHA1Obj() : CHashDigestObj(L"SHA-1 Object", hc::digest::kSha1Backend) {}
CSHA256Obj::CSHA256Obj() : CHashDigestObj(L"SHA-256 Object", hc::digest::kSha256Backend) {}
CSHA384Obj::CSHA384Obj() : CHashDigestObj(L"SHA-384 Object", hc::digest::kSha384Backend) {}
CSHA512Obj::CSHA512Obj() : CHashDigestObj(L"SHA-512 Object", hc::digest::kSha512Backend) {}

static_assert(sizeof(CMD2Obj) == sizeof(CHashDigestObj) &&
                  sizeof(CMD5Obj) == sizeof(CHashDigestObj) &&
                  sizeof(CSHA1Obj) == sizeof(CHashDigestObj) &&
                  sizeof(CSHA256Obj) == sizeof(CHashDigestObj) &&
                  sizeof(CSHA384Obj) == sizeof(CHashDigestObj) &&
                  sizeof(CSHA512Obj) == sizeof(CHashDigestObj),
              "the digest classes share one block size");
