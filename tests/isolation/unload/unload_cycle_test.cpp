// SPDX-License-Identifier: Apache-2.0
// A host that opens the middleware per session: the shared library is loaded
// with dlopen, does some work and is unloaded with dlclose, again and again.
// Each cycle must give back what it took (heap in use after a few warm-up
// cycles stays within a few KiB per cycle: a test of leaks, not of speed), and
// after the last dlclose nothing of the library stays mapped, neither the
// library itself nor an OpenSSL module it loaded.  The host keeps libcrypto
// loaded all along (it links it), as OpenSSL-based hosts do.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "hostcrypt/hostcrypt.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HC_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define HC_SANITIZER_HEAP 1
#endif
#endif
#ifndef HC_SANITIZER_HEAP
#define HC_SANITIZER_HEAP 0
#endif

namespace {

// An opened copy of the library and its exports.
class Library {
  public:
    Library() : handle_(dlopen(HC_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    bool Open() const { return handle_ != nullptr; }

    template <typename F>
    F* Get(const char* name) const {
        return reinterpret_cast<F*>(dlsym(handle_, name));
    }

  private:
    void* handle_;
};

#define HC_EXPORT(lib, name) (lib).Get<decltype(name)>(#name)

using Work = std::function<void(const Library&)>;

std::size_t HeapInUse() { return mallinfo2().uordblks; }

// Lines of /proc/self/maps that name `part`.
std::string MappingsOf(const char* part) {
    std::ifstream maps("/proc/self/maps");
    std::string line, found;
    while (std::getline(maps, line))
        if (line.find(part) != std::string::npos) found += line + "\n";
    return found;
}

// One cycle: load, `work` on a thread of its own that ends before the
// unload (or on this thread), unload.
void Cycle(const Work& work, bool onThread) {
    Library lib;
    ASSERT_TRUE(lib.Open()) << dlerror();
    if (onThread) {
        std::thread worker([&] { work(lib); });
        worker.join();
    } else {
        work(lib);
    }
}

// Runs warm-up cycles, then measured ones; expects the heap in use to grow by
// at most kBound per measured cycle, and nothing of the library to stay mapped.
void ExpectCyclesLeaveNothing(const Work& work, bool onThread) {
    constexpr int kWarmUp = 4;
    constexpr int kMeasured = 16;
    constexpr std::size_t kBound = 4096;
    OPENSSL_init_crypto(0, nullptr);  // the host's own use of libcrypto
    for (int i = 0; i < kWarmUp; ++i) {
        Cycle(work, onThread);
        if (testing::Test::HasFatalFailure()) return;
    }
    const std::size_t before = HeapInUse();
    for (int i = 0; i < kMeasured; ++i) {
        Cycle(work, onThread);
        if (testing::Test::HasFatalFailure()) return;
    }
    const std::size_t after = HeapInUse();
    EXPECT_EQ(MappingsOf("libhostcrypt"), "") << "the library stayed mapped after dlclose";
    EXPECT_EQ(MappingsOf("legacy.so"), "") << "an OpenSSL module stayed mapped";
    if (HC_SANITIZER_HEAP) GTEST_SKIP() << "the sanitizer's allocator keeps its own books";
    const std::size_t perCycle = after > before ? (after - before) / kMeasured : 0;
    std::printf("heap in use grew by %zu bytes per cycle\n", perCycle);
    EXPECT_LE(perCycle, kBound) << "the heap grew by " << perCycle << " bytes per cycle";
}

// SP 800-38A F.2.1: one AES-128-CBC message on a generated record whose
// value is then replaced.  `deleteRecord` false leaves the record to the
// unload, which must destroy it.
void AesMessage(const Library& lib, bool deleteRecord) {
    auto* genKey = HC_EXPORT(lib, Ex_GenKey);
    auto* setKey = HC_EXPORT(lib, Ex_SetKey);
    auto* encryptInit = HC_EXPORT(lib, Ex_EncryptInit);
    auto* encrypt = HC_EXPORT(lib, Ex_Encrypt);
    auto* delKey = HC_EXPORT(lib, Ex_DelKey);
    ASSERT_TRUE(genKey && setKey && encryptInit && encrypt && delKey);
    CSP_CK_MECHANISM gen{CKM_AES_KEY_GEN, nullptr, 0};
    CSP_HANDLE h = 0;
    ASSERT_EQ(genKey(&gen, &h, 0), CKR_OK);
    uint8_t key[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                       0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
    CSP_KEY_VALUE kv{key, 16};
    ASSERT_EQ(setKey(h, &kv), CKR_OK);
    uint8_t iv[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    CSP_CK_MECHANISM cbc{CKM_AES_CBC, iv, 16};
    const uint8_t plain[16] = {0x6b, 0xc1, 0xbe, 0xe2, 0x2e, 0x40, 0x9f, 0x96,
                               0xe9, 0x3d, 0x7e, 0x11, 0x73, 0x93, 0x17, 0x2a};
    const uint8_t want[16] = {0x76, 0x49, 0xab, 0xac, 0x81, 0x19, 0xb2, 0x46,
                              0xce, 0xe9, 0x8e, 0x9b, 0x12, 0xe9, 0x19, 0x7d};
    uint8_t out[16];
    uint32_t len = sizeof out;
    ASSERT_EQ(encryptInit(&cbc, h), CKR_OK);
    ASSERT_EQ(encrypt(h, plain, 16, out, &len), CKR_OK);
    EXPECT_EQ(std::memcmp(out, want, 16), 0);
    if (deleteRecord) {
        EXPECT_EQ(delKey(h), CKR_OK);
    }
}

void RandomDraw(const Library& lib) {
    auto* draw = HC_EXPORT(lib, Ex_GenRandomBytes);
    ASSERT_NE(draw, nullptr);
    uint8_t bytes[32];
    ASSERT_EQ(draw(bytes, sizeof bytes), CKR_OK);
}

TEST(UnloadCycles, AesMessage) {
    ExpectCyclesLeaveNothing([](const Library& lib) { AesMessage(lib, true); }, true);
}

TEST(UnloadCycles, AesMessageWithItsRecordLeftToTheUnload) {
    ExpectCyclesLeaveNothing([](const Library& lib) { AesMessage(lib, false); }, true);
}

TEST(UnloadCycles, RandomDrawOnAThreadThatEndsFirst) { ExpectCyclesLeaveNothing(RandomDraw, true); }

// The generator state of a thread that is still alive at unload.
TEST(UnloadCycles, RandomDrawOnAThreadStillAlive) { ExpectCyclesLeaveNothing(RandomDraw, false); }

}  // namespace
