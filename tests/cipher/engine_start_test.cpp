// SPDX-License-Identifier: Apache-2.0
// Operation starts that are refused: the key object judges the mechanism
// before any parameter byte is read or copied, and a refused start leaves the
// record exactly as it was (the running operation goes on, its debug lines
// are the two of a refusal).
#include <gtest/gtest.h>

#include <cstring>

#include "cipher_test_util.h"
#include "core/context.h"
#include "core/secret_key.h"

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace {

using ctest::Bytes;

#if defined(__unix__) || defined(_WIN32)
// A parameter buffer whose last byte is followed by an inaccessible page: a
// read of one byte more than the buffer holds faults at once, in any build.
class GuardedParameter {
  public:
#if defined(_WIN32)
    // Windows: VirtualAlloc and a PAGE_NOACCESS page in place of mmap and mprotect.
    explicit GuardedParameter(std::size_t len) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        void* p = VirtualAlloc(nullptr, 2 * page_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (p == nullptr) return;
        base_ = static_cast<uint8_t*>(p);
        DWORD old = 0;
        if (!VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &old)) return;
        data_ = base_ + page_ - len;
        std::memset(data_, 0x5A, len);
    }
    ~GuardedParameter() {
        if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
    }
#else
    explicit GuardedParameter(std::size_t len) {
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* p =
            mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return;
        base_ = static_cast<uint8_t*>(p);
        if (mprotect(base_ + page_, page_, PROT_NONE) != 0) return;
        data_ = base_ + page_ - len;
        std::memset(data_, 0x5A, len);
    }
    ~GuardedParameter() {
        if (base_ != nullptr) munmap(base_, 2 * page_);
    }
#endif
    GuardedParameter(const GuardedParameter&) = delete;
    GuardedParameter& operator=(const GuardedParameter&) = delete;
    uint8_t* data() const { return data_; }

  private:
    std::size_t page_ = 0;
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
};

// A parameter length far beyond the caller's buffer, with a mechanism the key
// object refuses for that length: the start answers the key object's code
// without touching a byte past the buffer (and allocates nothing: lengths near
// 4 GiB could not be allocated, which would turn the answer into
// CKR_HOST_MEMORY).
TEST(EngineStart, RefusedStartReadsNoParameterByte) {
    struct Case {
        const char* name;
        uint32_t keyGen;
        uint32_t mechanism;
        std::size_t bufferLen;
        uint32_t claimedLen;
        CSP_RV rv;
    };
    const Case cases[] = {
        {"AES CBC 4096", CKM_AES_KEY_GEN, CKM_AES_CBC, 16, 4096, CKR_MECHANISM_INVALID},
        {"AES CBC 2^31-1", CKM_AES_KEY_GEN, CKM_AES_CBC, 16, 0x7FFFFFFFu, CKR_MECHANISM_INVALID},
        {"AES CBC_PAD 2^32-1", CKM_AES_KEY_GEN, CKM_AES_CBC_PAD, 16, 0xFFFFFFFFu,
         CKR_MECHANISM_INVALID},
        {"3DES CBC 2^30", CKM_DES3_KEY_GEN, CKM_DES3_CBC, 8, 0x40000000u,
         CKR_MECHANISM_PARAM_INVALID},
        {"DES CBC 4096", CKM_DES_KEY_GEN, CKM_DES_CBC, 8, 4096, CKR_MECHANISM_PARAM_INVALID},
        {"RC2 CBC 4096", CKM_RC2_KEY_GEN, CKM_RC2_CBC, 12, 4096, CKR_MECHANISM_PARAM_INVALID},
        {"RC4 with AES", CKM_RC4_KEY_GEN, CKM_AES_CBC, 16, 0xFFFFFFFFu, CKR_MECHANISM_INVALID},
        {"RSA on an AES key", CKM_AES_KEY_GEN, CKM_RSA_PKCS, 16, 0xFFFFFFFFu,
         CKR_KEY_TYPE_INCONSISTENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctest::KeyHandle h(c.keyGen);
        GuardedParameter iv(c.bufferLen);
        ASSERT_NE(iv.data(), nullptr);
        CSP_CK_MECHANISM m{c.mechanism, iv.data(), c.claimedLen};
        EXPECT_EQ(Ex_EncryptInit(&m, h.get()), c.rv);
        EXPECT_EQ(Ex_DecryptInit(&m, h.get()), c.rv);
    }
    // A record without any key object refuses before the parameter, too.
    CContextObj* record = CreateContext();
    ASSERT_NE(record, nullptr);
    GuardedParameter iv(16);
    CSP_CK_MECHANISM m{CKM_AES_CBC, iv.data(), 0xFFFFFFFFu};
    EXPECT_EQ(Ex_EncryptInit(&m, hc::HandleOf(record)), CKR_KEY_TYPE_INCONSISTENT);
    m.mechanism = CKM_RSA_X_509;
    EXPECT_EQ(Ex_DecryptInit(&m, hc::HandleOf(record)), CKR_KEY_TYPE_INCONSISTENT);
    Ex_DelKey(hc::HandleOf(record));
}
#endif

// A refused start in the middle of an operation: the operation finishes with
// exactly the bytes it gives without the refused start, and the refusal wrote
// the two lines of a refusal.
TEST(EngineStart, RefusedStartLeavesTheRunningOperation) {
    const Bytes key = hctest::PseudoRandom(16, 71), data = hctest::PseudoRandom(40, 72);
    const Bytes iv(16, 0x3C);
    struct Case {
        const char* name;
        CSP_CK_MECHANISM refused;
        CSP_RV rv;
    };
    uint8_t fifteen[15] = {0};
    const Case cases[] = {
        // The key accepts the mechanism, but the record announces parameter
        // bytes without a pointer: refused before anything is keyed.
        {"ECB, null parameter of 5 bytes", {CKM_AES_ECB, nullptr, 5}, CKR_ARGUMENTS_BAD},
        {"CBC, null IV of 16 bytes", {CKM_AES_CBC, nullptr, 16}, CKR_MECHANISM_INVALID},
        {"CBC, short IV", {CKM_AES_CBC, fifteen, 15}, CKR_MECHANISM_INVALID},
        {"not an AES mechanism", {CKM_DES_ECB, nullptr, 0}, CKR_MECHANISM_INVALID},
        {"RSA on a secret key", {CKM_RSA_PKCS, nullptr, 0}, CKR_KEY_TYPE_INCONSISTENT},
    };
    for (const bool decrypt : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (decrypt ? " (decrypt)" : " (encrypt)"));
            ctest::KeyHandle h(CKM_AES_KEY_GEN, key);
            ctest::Mechanism cbc(CKM_AES_CBC_PAD, iv);
            const Bytes input = decrypt ? ctest::EncryptOnce(h.get(), cbc, data) : data;
            const Bytes want = decrypt ? data : ctest::EncryptOnce(h.get(), cbc, data);

            ASSERT_EQ(
                decrypt ? Ex_DecryptInit(cbc.get(), h.get()) : Ex_EncryptInit(cbc.get(), h.get()),
                CKR_OK);
            Bytes out(input.size() + 32);
            uint32_t first = static_cast<uint32_t>(out.size());
            auto update = decrypt ? Ex_DecryptUpdate : Ex_EncryptUpdate;
            auto final = decrypt ? Ex_DecryptFinal : Ex_EncryptFinal;
            ASSERT_EQ(update(h.get(), input.data(), 20, out.data(), &first), CKR_OK);
            {
                ctest::DebugCapture capture;
                CSP_CK_MECHANISM refused = c.refused;
                EXPECT_EQ(
                    decrypt ? Ex_DecryptInit(&refused, h.get()) : Ex_EncryptInit(&refused, h.get()),
                    c.rv);
                const std::vector<std::string> two = {"EncryptInit 1", "EncryptInit 2"};
                EXPECT_EQ(capture.lines, decrypt ? std::vector<std::string>{} : two);
            }
            uint32_t second = static_cast<uint32_t>(out.size()) - first;
            ASSERT_EQ(update(h.get(), input.data() + 20, static_cast<uint32_t>(input.size() - 20),
                             out.data() + first, &second),
                      CKR_OK);
            uint32_t last = static_cast<uint32_t>(out.size()) - first - second;
            ASSERT_EQ(final(h.get(), out.data() + first + second, &last), CKR_OK);
            out.resize(first + second + last);
            EXPECT_EQ(out, want);
        }
    }
}

// The engine asks a key object for its verdict on a mechanism before it
// copies the parameter, by offering no key bytes: every symmetric class judges
// the mechanism and its parameter first, answers CKR_KEY_SIZE_RANGE for an
// accepted mechanism without key bytes, and keys nothing.
TEST(EngineStart, KeyObjectsJudgeTheMechanismBeforeTheKey) {
    struct Case {
        uint32_t keyGen;
        uint32_t mechanism;
        uint32_t paramLen;
        CSP_RV rv;
    };
    uint8_t param[16] = {64};  // RC2: 64 effective bits
    const Case cases[] = {
        {CKM_AES_KEY_GEN, CKM_AES_ECB, 0, CKR_KEY_SIZE_RANGE},
        {CKM_AES_KEY_GEN, CKM_AES_CBC, 16, CKR_KEY_SIZE_RANGE},
        {CKM_AES_KEY_GEN, CKM_AES_CBC, 8, CKR_MECHANISM_INVALID},
        {CKM_DES_KEY_GEN, CKM_DES_CBC, 8, CKR_KEY_SIZE_RANGE},
        {CKM_DES_KEY_GEN, CKM_DES_CBC_PAD, 16, CKR_MECHANISM_PARAM_INVALID},
        {CKM_DES3_KEY_GEN, CKM_DES3_ECB, 0, CKR_KEY_SIZE_RANGE},
        {CKM_DES3_KEY_GEN, CKM_DES3_CBC, 4, CKR_MECHANISM_PARAM_INVALID},
        {CKM_RC2_KEY_GEN, CKM_RC2_ECB, 4, CKR_KEY_SIZE_RANGE},
        {CKM_RC2_KEY_GEN, CKM_RC2_CBC, 8, CKR_MECHANISM_PARAM_INVALID},
        {CKM_RC4_KEY_GEN, CKM_RC4, 0, CKR_KEY_SIZE_RANGE},
        {CKM_RC4_KEY_GEN, CKM_AES_ECB, 0, CKR_MECHANISM_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.keyGen << "/" << c.mechanism);
        ctest::KeyHandle h(c.keyGen);
        auto* record = FindContext(h.get());
        ASSERT_NE(record, nullptr);
        CSP_CK_MECHANISM m{c.mechanism, c.paramLen != 0 ? param : nullptr, c.paramLen};
        EXPECT_EQ(record->pSecretKey->InitMechanism(&m, 0, nullptr), c.rv);
    }
}

// The DES feedback mechanisms have no transform: a single-part decryption
// says so before it looks at the output capacity, so that a caller who
// retries with the announced length is not sent round in a circle.
TEST(EngineStart, DecryptWithoutTransformAnswersMechanismInvalidFirst) {
    for (const uint32_t mech : {CKM_DES_OFB64, CKM_DES_OFB8, CKM_DES_CFB64, CKM_DES_CFB8}) {
        SCOPED_TRACE(mech);
        ctest::KeyHandle h(CKM_DES_KEY_GEN);
        ctest::Mechanism m(mech);
        ASSERT_EQ(Ex_DecryptInit(m.get(), h.get()), CKR_OK);
        uint8_t in[8] = {0}, out[8];
        uint32_t len = 4;
        EXPECT_EQ(Ex_Decrypt(h.get(), in, 8, out, &len), CKR_MECHANISM_INVALID);
        EXPECT_EQ(len, 4u);
        len = 8;
        EXPECT_EQ(Ex_Decrypt(h.get(), in, 8, out, &len), CKR_MECHANISM_INVALID);
        // The length query still answers the upper bound without the key.
        EXPECT_EQ(Ex_Decrypt(h.get(), in, 8, nullptr, &len), CKR_OK);
        EXPECT_EQ(len, 8u);
    }
}

}  // namespace
