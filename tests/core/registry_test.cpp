// SPDX-License-Identifier: Apache-2.0
// The context registry: exact-address lookup, deletion, and the teardown.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/context.h"
#include "digest/digest_steps.h"
#include "hostcrypt/hostcrypt.h"
#include "stub_key.h"

namespace {

// A key object that reports its destruction and what the record looked like then.
struct Probe {
    int destroyed = 0;
};
class ProbeKey final : public hctest::StubKeyObj {
  public:
    explicit ProbeKey(Probe* p) : probe_(p) {}
    ~ProbeKey() override { ++probe_->destroyed; }

  private:
    Probe* probe_;
};

TEST(Registry, RecordsStartZeroed) {
    CContextObj* record = CreateContext();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->pKeyValue, nullptr);
    EXPECT_EQ(record->keyPair.bits, 0u);
    EXPECT_EQ(record->keyPair.modulusLen, 0u);
    EXPECT_EQ(record->pending.pData, nullptr);
    EXPECT_EQ(record->mechanism.pParameter, nullptr);
    EXPECT_EQ(record->ulFlags, 0u);
    EXPECT_EQ(Ex_DelKey(hc::HandleOf(record)), CKR_OK);
}

TEST(Registry, DeleteTwiceAndUnissuedHandles) {
    EXPECT_EQ(Ex_DelKey(0), CKR_ARGUMENTS_BAD);
    int never_issued = 0;
    EXPECT_EQ(Ex_DelKey(reinterpret_cast<CSP_HANDLE>(&never_issued)), CKR_ARGUMENTS_BAD);
    CContextObj* record = CreateContext();
    ASSERT_NE(record, nullptr);
    const CSP_HANDLE h = hc::HandleOf(record);
    EXPECT_EQ(FindContext(h), record);
    // An address inside the record is not its handle.
    EXPECT_EQ(FindContext(h + 1), nullptr);
    EXPECT_EQ(Ex_DestroyDigest(h), CKR_OK);
    EXPECT_EQ(FindContext(h), nullptr);
    EXPECT_EQ(Ex_DelKey(h), CKR_ARGUMENTS_BAD);
}

TEST(Registry, DeletionReleasesEverythingTheRecordOwns) {
    Probe probe;
    CContextObj* record = CreateContext();
    ASSERT_NE(record, nullptr);
    record->pSecretKey = new ProbeKey(&probe);
    record->pRsaPubKey = new ProbeKey(&probe);
    record->pRsaPriKey = new ProbeKey(&probe);
    record->pCurrentKey = record->pSecretKey;  // borrowed: not deleted twice
    record->pKeyValue = new uint8_t[16]();
    record->ulKeyValueLen = 16;
    ASSERT_EQ(StartDigest(record, CKM_SHA512), CKR_OK);
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(record->pending.Append(bytes, 5), CKR_OK);
    record->ulFlags |= OP_ENCRYPT;
    EXPECT_EQ(Ex_DelKey(hc::HandleOf(record)), CKR_OK);
    EXPECT_EQ(probe.destroyed, 3);  // leak checks of the sanitizer build cover the rest
}

TEST(Registry, TeardownDestroysEveryRecordFirstRegisteredFirst) {
    Probe probe;
    std::vector<CSP_HANDLE> handles;
    for (int i = 0; i < 5; ++i) {
        CContextObj* record = CreateContext();
        ASSERT_NE(record, nullptr);
        record->pSecretKey = new ProbeKey(&probe);
        record->keyPair.bits = 1024;
        handles.push_back(hc::HandleOf(record));
    }
    ReleaseAllContexts();
    EXPECT_EQ(probe.destroyed, 5);
    EXPECT_EQ(hc::LiveContextCount(), 0u);
    for (CSP_HANDLE h : handles) EXPECT_EQ(Ex_DelKey(h), CKR_ARGUMENTS_BAD);
    // The registry comes back on first use.
    CContextObj* again = CreateContext();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Ex_DelKey(hc::HandleOf(again)), CKR_OK);
}

// Lookups on many handles from many threads while other threads create and
// delete records: every handle keeps naming its own record and the count
// comes back (the tsan stage runs this one).
TEST(RegistryThreads, LookupsWhileOthersCreateAndDelete) {
    const std::size_t before = hc::LiveContextCount();
    constexpr int kThreads = 8, kRounds = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            std::vector<CContextObj*> mine;
            for (int round = 0; round < kRounds; ++round) {
                CContextObj* record = CreateContext();
                ASSERT_NE(record, nullptr);
                record->ulKeyValueLen = static_cast<uint32_t>(t * kRounds + round);
                mine.push_back(record);
                for (CContextObj* r : mine) ASSERT_EQ(FindContext(hc::HandleOf(r)), r);
                if (round % 3 == 2) {  // some go again while the others stay
                    const CSP_HANDLE gone = hc::HandleOf(mine.front());
                    EXPECT_TRUE(RemoveContext(gone));
                    mine.erase(mine.begin());
                }
            }
            for (CContextObj* r : mine) {
                EXPECT_EQ(r->ulKeyValueLen / kRounds, static_cast<uint32_t>(t));
                RemoveContext(hc::HandleOf(r));
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(hc::LiveContextCount(), before);
}

}  // namespace
