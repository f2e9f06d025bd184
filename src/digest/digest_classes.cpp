// SPDX-License-Identifier: Apache-2.0
#include "digest/digest_classes.h"

#include <cstring>

#include "digest/hash_backend.h"
#include "platform/lifecycle.h"
#include "util/spare_blocks.h"
#include "util/wipe.h"

namespace hc {
namespace digest {

namespace {

// Every class has the base's size (none adds members), so one kind of block
// serves all.  Static storage with a trivial destructor, so that it outlives
// C++ static destructors; the kept blocks are freed at unload, after the
// records (and their digest objects) are gone.
SpareBlocks<sizeof(HashDigestObj)> g_spareDigestBlocks;
SpareBlocks<sizeof(HashDigestObj)>& SpareDigestBlocks() { return g_spareDigestBlocks; }
void ReleaseSpareDigestBlocks() { g_spareDigestBlocks.Release(); }
const hc::platform::LoadHookRegistration kSpareDigestBlocks(nullptr, &ReleaseSpareDigestBlocks);

}  // namespace

void* HashDigestObj::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (size != sizeof(HashDigestObj)) return ::operator new(size, std::nothrow);
    return SpareDigestBlocks().Take();
}

void* HashDigestObj::operator new(std::size_t size) {
    void* p = operator new(size, std::nothrow);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void HashDigestObj::operator delete(void* p, std::size_t size) noexcept {
    if (p == nullptr) return;
    if (size != sizeof(HashDigestObj)) return ::operator delete(p);
    SpareDigestBlocks().Give(p);
}

HashDigestObj::HashDigestObj(const wchar_t* displayName, const HashBackend& backend)
    : backend_(backend) {
    SetDisplayName(displayName);
    std::memset(state_, 0, sizeof state_);
}

// The state may hold message bytes (the partial block).
HashDigestObj::~HashDigestObj() { SecureWipe(state_, sizeof state_); }

void HashDigestObj::Init() { backend_.init(state_); }

void HashDigestObj::Update(const uint8_t* data, int32_t len) {
    if (len > 0) backend_.update(state_, data, static_cast<std::size_t>(len));
}

void HashDigestObj::Final(uint8_t* out) { backend_.final(state_, out); }

uint32_t HashDigestObj::GetLength() const { return backend_.length; }

}  // namespace digest
}  // namespace hc

CMD2Obj::CMD2Obj() : HashDigestObj(L"MD2 Object", hc::digest::kMd2Backend) {}
CMD5Obj::CMD5Obj() : HashDigestObj(L"MD5 Object", hc::digest::kMd5Backend) {}
CSHA1Obj::CSHA1Obj() : HashDigestObj(L"SHA-1 Object", hc::digest::kSha1Backend) {}
CSHA256Obj::CSHA256Obj() : HashDigestObj(L"SHA-256 Object", hc::digest::kSha256Backend) {}
CSHA384Obj::CSHA384Obj() : HashDigestObj(L"SHA-384 Object", hc::digest::kSha384Backend) {}
CSHA512Obj::CSHA512Obj() : HashDigestObj(L"SHA-512 Object", hc::digest::kSha512Backend) {}

static_assert(sizeof(CMD2Obj) == sizeof(hc::digest::HashDigestObj) &&
                  sizeof(CMD5Obj) == sizeof(hc::digest::HashDigestObj) &&
                  sizeof(CSHA1Obj) == sizeof(hc::digest::HashDigestObj) &&
                  sizeof(CSHA256Obj) == sizeof(hc::digest::HashDigestObj) &&
                  sizeof(CSHA384Obj) == sizeof(hc::digest::HashDigestObj) &&
                  sizeof(CSHA512Obj) == sizeof(hc::digest::HashDigestObj),
              "the digest classes share one block size");
