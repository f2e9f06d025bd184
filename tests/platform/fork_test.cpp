// SPDX-License-Identifier: Apache-2.0
// fork() while other threads are inside the library: the child starts with
// only the forking thread, so any lock another thread held at that moment
// would stay held in the child for good.  The library takes its locks around
// a fork; here eight threads keep the registry, the operation lock and the
// per-thread random generators busy (two of them by starting short-lived
// threads that make a generator each) while the main thread forks again and
// again.  Every child makes calls that need each of those locks and must
// exit 0 on its own; a child that has not ended after a generous wait is
// counted as hung and killed.  (A bound against hangs, not a speed goal.)
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "hostcrypt/hostcrypt.h"
#include "test_util.h"

namespace {

using hctest::Bytes;

// NIST SP 800-20, Table A.1: three equal DES keys are single DES.
const Bytes kKey = hctest::FromHex("010101010101010101010101010101010101010101010101");
const Bytes kPlain = hctest::FromHex("8000000000000000");
const char kCipherHex[] = "95f8a5e5dd31d900";

// The calls of every worker and of every child: a single-call export (the
// operation lock, a temporary record, a random key), a record made, used and
// deleted (the registry, a random key), and random bytes.
bool OneRound() {
    Bytes out(8);
    uint32_t len = 8;
    if (Ex_3DES_ECB_Encry(kKey.data(), kPlain.data(), 8, out.data(), &len) != 1 ||
        hctest::ToHex(out) != kCipherHex)
        return false;
    CSP_CK_MECHANISM gen{CKM_DES3_KEY_GEN, nullptr, 0};
    CSP_HANDLE h = 0;
    if (Ex_GenKey(&gen, &h, 0) != CKR_OK) return false;
    CSP_KEY_VALUE value{const_cast<uint8_t*>(kKey.data()), 24};
    CSP_CK_MECHANISM ecb{CKM_DES3_ECB, nullptr, 0};
    len = 8;
    const bool encrypted = Ex_SetKey(h, &value) == CKR_OK && Ex_EncryptInit(&ecb, h) == CKR_OK &&
                           Ex_Encrypt(h, kPlain.data(), 8, out.data(), &len) == CKR_OK &&
                           hctest::ToHex(out) == kCipherHex;
    Ex_DelKey(h);
    uint8_t random[32];
    return encrypted && Ex_GenRandomBytes(random, sizeof random) == CKR_OK;
}

// Waits for `child` for up to `limit`; kills it when it is still running then.
// 0 when it exited 0, 1 when it failed, 2 when it hung.
int Reap(pid_t child, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
        if (done < 0) return 1;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return 2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST(PlatformFork, ChildrenOfABusyProcessNeverHang) {
    ASSERT_TRUE(OneRound());
    std::atomic<bool> stop{false};
    std::atomic<int> workerFailures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t)
        workers.emplace_back([&stop, &workerFailures, t] {
            while (!stop.load()) {
                if (t < 2) {
                    // A fresh thread: a generator made and released per round.
                    std::thread brief([&workerFailures] {
                        uint8_t b[16];
                        if (Ex_GenRandomBytes(b, sizeof b) != CKR_OK) ++workerFailures;
                    });
                    brief.join();
                } else if (!OneRound()) {
                    ++workerFailures;
                }
            }
        });
    constexpr int kForks = 200;
    int failed = 0, hung = 0;
    int forks = 0;
    for (; forks < kForks && hung < 2; ++forks) {  // two hung children are proof enough
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bool ok = true;
            for (int round = 0; ok && round < 3; ++round) ok = OneRound();
            _exit(ok ? 0 : 1);
        }
        const int outcome = Reap(child, std::chrono::seconds(20));
        failed += outcome == 1;
        hung += outcome == 2;
    }
    stop = true;
    for (auto& w : workers) w.join();
    EXPECT_EQ(hung, 0) << "children that never ended, of " << forks;
    EXPECT_EQ(failed, 0) << "children whose calls failed, of " << forks;
    EXPECT_EQ(workerFailures.load(), 0);
    EXPECT_TRUE(OneRound()) << "the parent after the forks";
}

}  // namespace

#endif
