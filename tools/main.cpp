// SPDX-License-Identifier: Apache-2.0
// hostcrypt: command-line front end of the library.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "tool.h"

namespace tool {
namespace {

std::vector<Command>& CommandList() {
    static std::vector<Command> list;
    return list;
}
std::vector<SelfTest>& SelfTestList() {
    static std::vector<SelfTest> list;
    return list;
}

void PrintOverview(FILE* out) {
    std::fprintf(out,
                 "usage: hostcrypt COMMAND [ARGS...]\n"
                 "       hostcrypt COMMAND --help\n"
                 "       hostcrypt --version\n\ncommands:\n");
    std::vector<Command> sorted = Commands();
    std::sort(sorted.begin(), sorted.end(),
              [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
    for (const Command& c : sorted) std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
}

const char kSelftestUsage[] =
    "usage: hostcrypt selftest\n"
    "Runs the known-answer tests of every algorithm and prints one line per\n"
    "algorithm.  Exits 0 when all pass, 1 otherwise.\n";

int RunSelftest(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        std::fputs(kSelftestUsage, stdout);
        return 0;
    }
    if (argc > 1) return Fail("selftest takes no arguments (see hostcrypt selftest --help)");
    std::vector<SelfTest> tests = SelfTests();
    std::stable_sort(tests.begin(), tests.end(),
                     [](const SelfTest& a, const SelfTest& b) { return a.order < b.order; });
    int failed = 0;
    for (const SelfTest& t : tests) {
        std::string detail;
        const bool ok = t.run(detail);
        std::printf("%-24s %s%s%s\n", t.name, ok ? "ok" : "FAILED", detail.empty() ? "" : ": ",
                    detail.c_str());
        if (!ok) ++failed;
    }
    std::printf("%zu passed, %d failed\n", tests.size() - failed, failed);
    return failed == 0 ? 0 : 1;
}

const CommandRegistration kSelftest({"selftest", "run the known-answer tests of every algorithm",
                                     kSelftestUsage, RunSelftest});

}  // namespace

CommandRegistration::CommandRegistration(const Command& command) {
    CommandList().push_back(command);
}
SelfTestRegistration::SelfTestRegistration(const SelfTest& test) { SelfTestList().push_back(test); }
const std::vector<Command>& Commands() { return CommandList(); }
const std::vector<SelfTest>& SelfTests() { return SelfTestList(); }

}  // namespace tool

int main(int argc, char** argv) {
#if defined(_WIN32)
    // Keys, ciphertexts and digested files pass through the standard streams
    // byte for byte: no CR LF translation, no end of file at a 0x1A byte.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (argc < 2) {
        // A usage error, with the status of every other error.
        tool::PrintOverview(stderr);
        return 1;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        tool::PrintOverview(stdout);
        return 0;
    }
    if (name == "--version" || name == "-V") return tool::PrintVersion();
    for (const tool::Command& c : tool::Commands())
        if (name == c.name) return c.run(argc - 1, argv + 1);
    return tool::Fail("unknown command '" + name + "' (see hostcrypt --help)");
}
