// SPDX-License-Identifier: Apache-2.0
#include "tool_runner.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "test_util.h"

#if !defined(_WIN32)
extern char** environ;
#endif

namespace hctest {

#if defined(_WIN32)
namespace {

// One argument of a Windows command line, quoted so that the C runtime's
// parser of the child gives it back unchanged (backslashes double only before
// a quote).
std::wstring QuoteArgument(const std::string& arg) {
    std::wstring wide(arg.begin(), arg.end());
    if (!wide.empty() && wide.find_first_of(L" \t\n\v\"") == std::wstring::npos) return wide;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : wide) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

HANDLE OpenInheritable(const std::string& path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const std::wstring wide(path.begin(), path.end());
    return CreateFileW(wide.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// hostcrypt.exe lands beside the test programs (build-*/bin).
std::wstring ToolBesideThisProgram() {
    wchar_t self[MAX_PATH];
    const DWORD len = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, len < MAX_PATH ? len : 0);
    path.erase(path.find_last_of(L"\\/") + 1);
    return path + L"hostcrypt.exe";
}

}  // namespace

// Windows has neither mkdtemp nor posix_spawn: a folder named after the
// process and a counter, and CreateProcessW with the three standard handles.
void ToolTest::SetUp() {
    static unsigned counter = 0;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
        const std::filesystem::path candidate =
            base / ("hostcrypt-tool-test." + std::to_string(GetCurrentProcessId()) + "." +
                    std::to_string(++counter));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) dir_ = candidate.generic_string();
    }
    ASSERT_FALSE(dir_.empty()) << "cannot create a scratch folder in " << base.string();
}

CommandResult ToolTest::Run(std::vector<std::string> argv, const std::string& stdinFile) {
    CommandResult result;
    std::wstring program;
    if (argv[0] == "hostcrypt") program = ToolBesideThisProgram();
    if (program.empty()) {
        ADD_FAILURE() << "no Windows program for " << argv[0];
        return result;
    }
    std::wstring commandLine = QuoteArgument(std::string(program.begin(), program.end()));
    for (std::size_t i = 1; i < argv.size(); ++i) commandLine += L" " + QuoteArgument(argv[i]);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = OpenInheritable(stdinFile.empty() ? "NUL" : stdinFile, false);
    startup.hStdOutput = OpenInheritable(Path(".stdout"), true);
    startup.hStdError = OpenInheritable(Path(".stderr"), true);
    PROCESS_INFORMATION process{};
    const bool started = startup.hStdInput != INVALID_HANDLE_VALUE &&
                         startup.hStdOutput != INVALID_HANDLE_VALUE &&
                         startup.hStdError != INVALID_HANDLE_VALUE &&
                         CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!started) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return result;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    if (GetExitCodeProcess(process.hProcess, &exitCode)) result.status = static_cast<int>(exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const std::vector<uint8_t> out = Read(".stdout"), err = Read(".stderr");
    result.out.assign(out.begin(), out.end());
    // Standard error is a text stream, which Windows ends with CR LF: the
    // messages are compared as the POSIX build writes them.  (Standard output
    // may carry binary results and is kept byte for byte.)
    for (uint8_t byte : err) {
        if (byte == '\n' && !result.err.empty() && result.err.back() == '\r') result.err.pop_back();
        result.err.push_back(static_cast<char>(byte));
    }
    return result;
}
#else
void ToolTest::SetUp() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "hostcrypt-tool-test.XXXXXX").string();
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
}

#endif

void ToolTest::TearDown() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

bool ToolTest::HaveTool() const { return HC_TOOL_PATH[0] != '\0'; }
bool ToolTest::HaveOpenSsl() const { return HC_OPENSSL_PATH[0] != '\0'; }

#if !defined(_WIN32)
CommandResult ToolTest::Run(std::vector<std::string> argv, const std::string& stdinFile) {
    CommandResult result;
    if (argv[0] == "hostcrypt") argv[0] = HC_TOOL_PATH;
    if (argv[0] == "openssl") argv[0] = HC_OPENSSL_PATH;
    const std::string outFile = Path(".stdout"), errFile = Path(".stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(
        &actions, 0, stdinFile.empty() ? "/dev/null" : stdinFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(&a[0]);
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return result;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::vector<uint8_t> out = Read(".stdout"), err = Read(".stderr");
    result.out.assign(out.begin(), out.end());
    result.err.assign(err.begin(), err.end());
    return result;
}

#endif

void ToolTest::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream f(Path(name), std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(f.good()) << Path(name);
}

void ToolTest::Write(const std::string& name, const std::string& text) const {
    Write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> ToolTest::Read(const std::string& name) const {
    // Absolute: "/..." (also the test data folder in the Windows builds) or, on
    // Windows, a path with a drive such as the scratch folder's.
    const bool absolute =
        !name.empty() && (name[0] == '/' || std::filesystem::path(name).is_absolute());
    const std::string path = name.empty() || absolute ? name : Path(name);
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f),
                                std::istreambuf_iterator<char>());
}

std::string ToolTest::Fixture(const std::string& name) { return DataPath("tool/" + name); }

}  // namespace hctest
