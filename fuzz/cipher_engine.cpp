// SPDX-License-Identifier: Apache-2.0
// Drives random sequences of Init / Update / Final / single-part calls with
// random lengths, output modes and key changes through the exported cipher
// calls, and checks every completed multi-part operation against a one-shot
// run of the same bytes on a second handle.  Also checks the output
// convention (a length query answers what the real call then produces) and
// that the caller's parameter bytes are never written.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hostcrypt/hostcrypt.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Reader {
    const uint8_t* p;
    size_t n;
    bool Empty() const { return n == 0; }
    uint8_t Byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    Bytes Take(size_t len) {
        Bytes out;
        for (size_t i = 0; i < len; ++i) out.push_back(Byte());
        return out;
    }
};

struct Kind {
    uint32_t mechanism;
    uint32_t keyGen;
    uint32_t keyLen;
    uint32_t paramLen;  // IV bytes, or the RC2 parameter
    bool padded;
};

const Kind kKinds[] = {
    {CKM_AES_ECB, CKM_AES_KEY_GEN, 16, 0, false},
    {CKM_AES_CBC, CKM_AES_KEY_GEN, 24, 16, false},
    {CKM_AES_CBC_PAD, CKM_AES_KEY_GEN, 32, 16, true},
    {CKM_DES_ECB, CKM_DES_KEY_GEN, 8, 0, false},
    {CKM_DES_CBC, CKM_DES_KEY_GEN, 8, 8, false},
    {CKM_DES_CBC_PAD, CKM_DES_KEY_GEN, 8, 8, true},
    {CKM_DES3_ECB, CKM_DES3_KEY_GEN, 24, 0, false},
    {CKM_DES3_CBC, CKM_DES3_KEY_GEN, 24, 8, false},
    {CKM_DES3_CBC_PAD, CKM_DES3_KEY_GEN, 24, 8, true},
    {CKM_RC2_ECB, CKM_RC2_KEY_GEN, 16, 4, false},
    {CKM_RC2_CBC, CKM_RC2_KEY_GEN, 5, 12, false},
    {CKM_RC2_CBC_PAD, CKM_RC2_KEY_GEN, 16, 12, true},
    {CKM_RC4, CKM_RC4_KEY_GEN, 16, 0, false},
    {CKM_DES_OFB64, CKM_DES_KEY_GEN, 8, 0, false},
};

void Check(bool ok) {
    if (!ok) std::abort();
}

CSP_HANDLE NewKey(uint32_t keyGen, const Bytes& value) {
    CSP_CK_MECHANISM gen{keyGen, nullptr, 0};
    CSP_HANDLE h = 0;
    Check(Ex_GenKey(&gen, &h, 0) == CKR_OK);
    Bytes copy = value;
    CSP_KEY_VALUE kv{copy.empty() ? nullptr : copy.data(), static_cast<uint32_t>(copy.size())};
    Check(Ex_SetKey(h, &kv) == CKR_OK);
    return h;
}

enum class OutMode { kBuffer, kNull, kSmall };

class Session {
  public:
    Session(const Kind& kind, Bytes key) : kind_(kind), key_(std::move(key)) {
        h_ = NewKey(kind.keyGen, key_);
    }
    ~Session() { Ex_DelKey(h_); }

    void Step(Reader& r) {
        switch (r.Byte() % 7) {
            case 0:
                Init(r);
                break;
            case 1:
            case 2:
                Update(r);
                break;
            case 3:
                Final(r);
                break;
            case 4:
                Once(r);
                break;
            case 5: {  // a new key value: applies from the next start
                key_ = r.Take(r.Byte() % 40);
                CSP_KEY_VALUE kv{key_.empty() ? nullptr : key_.data(),
                                 static_cast<uint32_t>(key_.size())};
                Check(Ex_SetKey(h_, &kv) == CKR_OK);
                break;
            }
            default: {  // calls of the other direction or on a bad handle
                uint8_t buf[64];
                uint32_t len = sizeof buf;
                Check(Ex_EncryptFinal(0, buf, &len) == CKR_ARGUMENTS_BAD);
                const CSP_RV rv =
                    decrypt_ ? Ex_EncryptFinal(h_, buf, &len) : Ex_DecryptFinal(h_, buf, &len);
                if (running_) Check(rv == CKR_OPERATION_NOT_INITIALIZED);
                break;
            }
        }
    }

  private:
    void Init(Reader& r) {
        const bool decrypt = r.Byte() & 1;
        uint32_t paramLen = kind_.paramLen;
        if (r.Byte() % 8 == 0) paramLen = r.Byte() % 20;  // sometimes a wrong length
        Bytes param = r.Take(paramLen);
        const Bytes callerParam = param;
        CSP_CK_MECHANISM m{kind_.mechanism, param.empty() ? nullptr : param.data(),
                           static_cast<uint32_t>(param.size())};
        const CSP_RV rv = decrypt ? Ex_DecryptInit(&m, h_) : Ex_EncryptInit(&m, h_);
        Check(param == callerParam);
        if (rv != CKR_OK) return;  // a running operation goes on unchanged
        param_ = param;
        running_ = true;
        decrypt_ = decrypt;
        fed_.clear();
        produced_.clear();
        startKey_ = key_;
    }

    // Runs one output-producing call in the chosen mode; returns its result
    // and appends real output.  A query must announce at least what a real
    // call then produces (exactly, except for the decryption upper bounds).
    template <typename Call>
    CSP_RV Produce(Reader& r, Call call, Bytes* out, bool* consumed) {
        const OutMode mode = static_cast<OutMode>(r.Byte() % 3);
        uint32_t needed = 0;
        const CSP_RV q = call(nullptr, &needed);
        Bytes buf(needed + 64);
        uint32_t len =
            mode == OutMode::kSmall && needed > 0 ? needed - 1 : static_cast<uint32_t>(buf.size());
        if (mode == OutMode::kNull) {
            *consumed = false;
            return q;
        }
        const CSP_RV rv = call(buf.data(), &len);
        *consumed = rv == CKR_OK;
        if (q == CKR_OK && rv == CKR_OK) Check(len <= needed);
        if (rv == CKR_OK) out->insert(out->end(), buf.begin(), buf.begin() + len);
        return rv;
    }

    void Update(Reader& r) {
        const Bytes part = r.Take(r.Byte() % 70);
        bool consumed = false;
        const CSP_RV rv = Produce(
            r,
            [&](uint8_t* o, uint32_t* l) {
                return decrypt_ ? Ex_DecryptUpdate(h_, part.data(),
                                                   static_cast<uint32_t>(part.size()), o, l)
                                : Ex_EncryptUpdate(h_, part.data(),
                                                   static_cast<uint32_t>(part.size()), o, l);
            },
            &produced_, &consumed);
        if (!running_) Check(rv == CKR_OPERATION_NOT_INITIALIZED || rv == CKR_ARGUMENTS_BAD);
        if (consumed) fed_.insert(fed_.end(), part.begin(), part.end());
    }

    void Final(Reader& r) {
        bool consumed = false;
        Bytes last;
        const CSP_RV rv = Produce(
            r,
            [&](uint8_t* o, uint32_t* l) {
                return decrypt_ ? Ex_DecryptFinal(h_, o, l) : Ex_EncryptFinal(h_, o, l);
            },
            &last, &consumed);
        if (!running_) {
            Check(rv == CKR_OPERATION_NOT_INITIALIZED);
            return;
        }
        if (!consumed) return;
        produced_.insert(produced_.end(), last.begin(), last.end());
        running_ = false;
        Check(produced_ == OneShot());
    }

    void Once(Reader& r) {
        const Bytes data = r.Take(r.Byte() % 90);
        bool consumed = false;
        Bytes out;
        const CSP_RV rv = Produce(
            r,
            [&](uint8_t* o, uint32_t* l) {
                return decrypt_
                           ? Ex_Decrypt(h_, data.data(), static_cast<uint32_t>(data.size()), o, l)
                           : Ex_Encrypt(h_, data.data(), static_cast<uint32_t>(data.size()), o, l);
            },
            &out, &consumed);
        if (data.empty()) Check(rv == CKR_ARGUMENTS_BAD);
        if (!running_ || !consumed) return;
        running_ = false;
        // A single-part call after updates that produced output runs on from
        // the advanced IV or key stream: only a fresh operation has a reference.
        if (!produced_.empty()) return;
        fed_ = data;
        Check(out == OneShot());
    }

    // The same bytes in one piece on a second handle keyed as this one was
    // at its start, with the start's parameter.
    Bytes OneShot() {
        CSP_HANDLE ref = NewKey(kind_.keyGen, startKey_);
        CSP_CK_MECHANISM m{kind_.mechanism, param_.empty() ? nullptr : param_.data(),
                           static_cast<uint32_t>(param_.size())};
        Bytes out;
        Check((decrypt_ ? Ex_DecryptInit(&m, ref) : Ex_EncryptInit(&m, ref)) == CKR_OK);
        uint32_t len = static_cast<uint32_t>(fed_.size() + 64);
        out.resize(len);
        CSP_RV rv;
        if (fed_.empty())
            rv = decrypt_ ? Ex_DecryptFinal(ref, out.data(), &len)
                          : Ex_EncryptFinal(ref, out.data(), &len);
        else
            rv = decrypt_ ? Ex_Decrypt(ref, fed_.data(), static_cast<uint32_t>(fed_.size()),
                                       out.data(), &len)
                          : Ex_Encrypt(ref, fed_.data(), static_cast<uint32_t>(fed_.size()),
                                       out.data(), &len);
        Ex_DelKey(ref);
        Check(rv == CKR_OK);
        out.resize(len);
        return out;
    }

    const Kind& kind_;
    Bytes key_, startKey_, param_;
    CSP_HANDLE h_ = 0;
    bool running_ = false;
    bool decrypt_ = false;
    Bytes fed_, produced_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size};
    const Kind& kind = kKinds[r.Byte() % (sizeof kKinds / sizeof kKinds[0])];
    Bytes key = r.Take(kind.keyLen);
    Session session(kind, key);
    for (int steps = 0; steps < 64 && !r.Empty(); ++steps) session.Step(r);
    return 0;
}
