// SPDX-License-Identifier: Apache-2.0
// The platform stand-ins: semaphore counts, the debug channel, and the unload
// hooks that tear the registry down at process exit.
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/context.h"
#include "hostcrypt/debug.h"
#include "platform/critical_section.h"
#include "platform/debug_channel.h"
#include "platform/semaphore.h"
#include "stub_key.h"

namespace {

TEST(PlatformSemaphore, ReleaseRespectsTheMaximumAndWakesWaiters) {
    hc::platform::Semaphore sem(0, 2);
    EXPECT_FALSE(sem.Release(3));
    EXPECT_FALSE(sem.Release(0));
    EXPECT_TRUE(sem.Release(2));
    EXPECT_FALSE(sem.Release(1));  // already at the maximum
    sem.Wait();
    sem.Wait();
    hc::platform::Semaphore gate(0, 5);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            gate.Wait();
            ++woken;
        });
    EXPECT_TRUE(gate.Release(2));
    EXPECT_TRUE(gate.Release(1));
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken.load(), 3);
}

TEST(PlatformCriticalSectionThreads, IsRecursiveAndExcludesOthers) {
    hc::platform::CriticalSection cs;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                hc::platform::CriticalSectionGuard outer(cs);
                hc::platform::CriticalSectionGuard inner(cs);  // the owner may enter again
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 40000);
}

void Collect(const char* line, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(line);
}

TEST(PlatformDebugChannel, NobodyListensByDefaultAndListenersReadLinesExactly) {
    hc::platform::DebugOutput("unheard");  // no listener: nothing happens
    std::vector<std::string> lines;
    hostcrypt_set_debug_listener(&Collect, &lines);
    hc::platform::DebugOutput("first line");
    hc::platform::DebugOutput("second  line");
    hostcrypt_set_debug_listener(nullptr, nullptr);
    hc::platform::DebugOutput("after removal");
    EXPECT_EQ(lines, (std::vector<std::string>{"first line", "second  line"}));
}

#if defined(_WIN32)
// OutputDebugStringA hands its line to debuggers as a DBG_PRINTEXCEPTION_C
// exception (newer systems: DBG_PRINTEXCEPTION_WIDE_C, which carries the ANSI
// line too); a vectored handler sees it first and lets it go on.
#ifndef DBG_PRINTEXCEPTION_WIDE_C
#define DBG_PRINTEXCEPTION_WIDE_C 0x4001000AL
#endif
std::vector<std::string>* g_systemDebugLines = nullptr;

LONG CALLBACK CatchDebugString(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    const char* line = nullptr;
    if (r->ExceptionCode == static_cast<DWORD>(DBG_PRINTEXCEPTION_C) && r->NumberParameters >= 2)
        line = reinterpret_cast<const char*>(r->ExceptionInformation[1]);
    else if (r->ExceptionCode == static_cast<DWORD>(DBG_PRINTEXCEPTION_WIDE_C) &&
             r->NumberParameters >= 4)
        line = reinterpret_cast<const char*>(r->ExceptionInformation[3]);
    if (line != nullptr && g_systemDebugLines != nullptr) g_systemDebugLines->push_back(line);
    return EXCEPTION_CONTINUE_SEARCH;
}

TEST(PlatformDebugChannel, WindowsWritesEveryLineWithOutputDebugStringAAndServesTheListener) {
    std::vector<std::string> system;
    std::vector<std::string> heard;
    g_systemDebugLines = &system;
    PVOID handler = AddVectoredExceptionHandler(1, &CatchDebugString);
    ASSERT_NE(handler, nullptr);
    hc::platform::DebugOutput("no listener yet");
    hostcrypt_set_debug_listener(&Collect, &heard);
    hc::platform::DebugOutput("to both");
    hostcrypt_set_debug_listener(nullptr, nullptr);
    RemoveVectoredExceptionHandler(handler);
    g_systemDebugLines = nullptr;
    EXPECT_EQ(system, (std::vector<std::string>{"no listener yet", "to both"}));
    EXPECT_EQ(heard, (std::vector<std::string>{"to both"}));
}

// Windows has no fork: the child is a program of its own (lifecycle_child.exe,
// beside this one), started with CreateProcessW.  It registers three records
// whose key objects each append one byte to the file it is given when they are
// destroyed, and exits normally; the unload hooks must destroy all three.
TEST(PlatformLifecycle, RecordsStillRegisteredAreDestroyedAtProcessExit) {
    wchar_t self[MAX_PATH];
    const DWORD selfLen = GetModuleFileNameW(nullptr, self, MAX_PATH);
    ASSERT_GT(selfLen, 0u);
    ASSERT_LT(selfLen, static_cast<DWORD>(MAX_PATH));
    std::wstring child(self, selfLen);
    child.erase(child.find_last_of(L"\\/") + 1);
    child += L"lifecycle_child.exe";

    wchar_t tempDir[MAX_PATH];
    wchar_t outFile[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, tempDir), 0u);
    ASSERT_NE(GetTempFileNameW(tempDir, L"hcl", 0, outFile), 0u);  // creates it empty

    std::wstring commandLine = L"\"" + child + L"\" \"" + outFile + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(child.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process))
        << "cannot start " << std::string(child.begin(), child.end());
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    std::string got;
    if (FILE* f = _wfopen(outFile, L"rb")) {
        char buf[8];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) got.append(buf, n);
        std::fclose(f);
    }
    DeleteFileW(outFile);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(got, "xxx");
}

#else
// A key object that writes one byte to a pipe when it is destroyed.
class PipeKey final : public hctest::StubKeyObj {
  public:
    explicit PipeKey(int fd) : fd_(fd) {}
    ~PipeKey() override {
        const char c = 'x';
        (void)!write(fd_, &c, 1);
    }

  private:
    int fd_;
};

TEST(PlatformLifecycle, RecordsStillRegisteredAreDestroyedAtProcessExit) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        for (int i = 0; i < 3; ++i) {
            CContextObj* record = CreateContext();
            if (record == nullptr) _exit(2);
            record->pSecretKey = new PipeKey(fds[1]);
        }
        std::exit(0);  // normal exit runs the unload hooks
    }
    close(fds[1]);
    std::string got;
    char buf[8];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(got, "xxx");
}

#endif

}  // namespace
