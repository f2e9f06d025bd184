// SPDX-License-Identifier: Apache-2.0
// The six digest classes.  Each holds its hash state in the object itself and
// reaches its backend through a table (digest/hash_backend.h), so callers see
// no backend type and a digest costs one allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "core/digest_obj.h"
#include "digest/hash_backend.h"

namespace hc {
namespace digest {

// What the six classes share: a backend and the storage of its state.
class HashDigestObj : public CDigestObj {
  public:
    ~HashDigestObj() override;
    void Init() override;
    void Update(const uint8_t* data, int32_t len) override;
    void Final(uint8_t* out) override;
    uint32_t GetLength() const override;

    // Digest objects are made and destroyed per message: their blocks are
    // reused (util/spare_blocks.h).  A failed allocation gives null (nothrow)
    // or std::bad_alloc, as with the global forms.
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

  protected:
    HashDigestObj(const wchar_t* displayName, const HashBackend& backend);

  private:
    const hc::digest::HashBackend& backend_;
    alignas(8) unsigned char state_[hc::digest::kHashStateBytes];  // enough for 64-bit words
};

// The object of a digest mechanism (CKM_MD2 ... CKM_SHA512), not yet started;
// null for any other mechanism (*pKnown false) or when out of memory (*pKnown true).
CDigestObj* CreateDigestObject(uint32_t mechanism, bool* pKnown);

}  // namespace digest
}  // namespace hc

// The six classes keep their documented names at global scope.
class CMD2Obj final : public hc::digest::HashDigestObj {
  public:
    CMD2Obj();
};

class CMD5Obj final : public hc::digest::HashDigestObj {
  public:
    CMD5Obj();
};

class CSHA1Obj final : public hc::digest::HashDigestObj {
  public:
    CSHA1Obj();
};

class CSHA256Obj final : public hc::digest::HashDigestObj {
  public:
    CSHA256Obj();
};

// SHA-384 and SHA-512 share one state type and the same Update and Final;
// they differ only in Init (the initial values) and the length written.
class CSHA384Obj final : public hc::digest::HashDigestObj {
  public:
    CSHA384Obj();
};

class CSHA512Obj final : public hc::digest::HashDigestObj {
  public:
    CSHA512Obj();
};
