// The six digest classes.  Each wraps one mbed TLS hash context.
#pragma once

#include <mbedtls/md2.h>
#include <mbedtls/md5.h>
#include <mbedtls/sha1.h>
#include <mbedtls/sha256.h>
#include <mbedtls/sha512.h>

#include "core/digest_obj.h"
#include "hostcrypt/md5.h"
#include "hostcrypt/sha1.h"

class CMD2Obj final : public CDigestObj {
  public:
    CMD2Obj();
    ~CMD2Obj() override;
    void Init() override;
    void Update(const uint8_t* data, int32_t len) override;
    void Final(uint8_t* out) override;
    uint32_t GetLength() const override { return 16; }

  private:
    mbedtls_md2_context m_ctx;
};

class CMD5Obj final : public CDigestObj {
  public:
    CMD5Obj();
    ~CMD5Obj() override;
    void Init() override;
    void Update(const uint8_t* data, int32_t len) override;
    void Final(uint8_t* out) override;
    uint32_t GetLength() const override { return 16; }

  private:
    md5_context m_ctx;  // driven through the exported md5_* functions
};

class CSHA1Obj final : public CDigestObj {
  public:
    CSHA1Obj();
    ~CSHA1Obj() override;
    void Init() override;
    void Update(const uint8_t* data, int32_t len) override;
    void Final(uint8_t* out) override;
    uint32_t GetLength() const override { return 20; }

  private:
    sha1_context m_ctx;  // driven through the exported sha1_* functions
};

class CSHA256Obj final : public CDigestObj {
  public:
    CSHA256Obj();
    ~CSHA256Obj() override;
    void Init() override;
    void Update(const uint8_t* data, int32_t len) override;
    void Final(uint8_t* out) override;
    uint32_t GetLength() const override { return 32; }

  private:
    mbedtls_sha256_context m_ctx;
};

// SHA-384 and SHA-512 share one context type (it carries the SHA-384 flag) and
// the same Update and Final; they differ only in Init.
class CSHA512Family : public CDigestObj {
  public:
    CSHA512Family();
    ~CSHA512Family() override;
    void Update(const uint8_t* data, int32_t len) override;
    void Final(uint8_t* out) override;

  protected:
    mbedtls_sha512_context m_ctx;
};

class CSHA384Obj final : public CSHA512Family {
  public:
    CSHA384Obj();
    void Init() override;
    uint32_t GetLength() const override { return 48; }
};

class CSHA512Obj final : public CSHA512Family {
  public:
    CSHA512Obj();
    void Init() override;
    uint32_t GetLength() const override { return 64; }
};

// The object of a digest mechanism (CKM_MD2 ... CKM_SHA512), not yet started;
// null for any other mechanism (*pKnown false) or when out of memory (*pKnown true).
CDigestObj* CreateDigestObject(uint32_t mechanism, bool* pKnown);
