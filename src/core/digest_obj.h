// SPDX-License-Identifier: Apache-2.0
// CDigestObj: the abstract digest object.  Each concrete class wraps one hash
// context; the record of a running digest (or of the digest step of a
// signature) owns one through its pDigest field.
#pragma once

#include <cstdint>

class CDigestObj {
  public:
    CDigestObj() : displayName_(L"Digest Base Object") {}
    virtual ~CDigestObj() = default;
    CDigestObj(const CDigestObj&) = delete;
    CDigestObj& operator=(const CDigestObj&) = delete;

    // Starts (or restarts) the hash.
    virtual void Init() = 0;
    // Absorbs `len` bytes; zero or a negative length absorbs nothing.
    virtual void Update(const uint8_t* data, int32_t len) = 0;
    // Pads and writes GetLength() bytes.  The hash is not restarted: further
    // updates continue from the state the padding left, as if the padding had
    // been message bytes.
    virtual void Final(uint8_t* out) = 0;
    // The digest length in bytes.
    virtual uint32_t GetLength() const = 0;

    const wchar_t* DisplayName() const { return displayName_; }

  protected:
    void SetDisplayName(const wchar_t* name) { displayName_ = name; }

  private:
    const wchar_t* displayName_;
};
