// hostcrypt: command-line front end of the library.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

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

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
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

int Fail(const std::string& message) {
    std::fprintf(stderr, "hostcrypt: %s\n", message.c_str());
    return 1;
}

bool WantsHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    return false;
}

bool ParseHex(const std::string& text, std::vector<uint8_t>& out) {
    out.clear();
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ':') continue;
        const int v = HexDigit(c);
        if (v < 0) return false;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    return high < 0;
}

std::string ToHex(const uint8_t* data, std::size_t len) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    s.reserve(len * 2);
    for (std::size_t i = 0; i < len; ++i) {
        s.push_back(kDigits[data[i] >> 4]);
        s.push_back(kDigits[data[i] & 15]);
    }
    return s;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    out.clear();
    return StreamFile(
        path, 1 << 16,
        [&](const uint8_t* p, std::size_t n) {
            out.insert(out.end(), p, p + n);
            return true;
        },
        error);
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& data, std::string& error) {
    FILE* f = path == "-" ? stdout : std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // An empty vector may have no storage at all: fwrite must not see its null pointer.
    const bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    const bool closed = f == stdout ? std::fflush(f) == 0 : std::fclose(f) == 0;
    if (!ok || !closed) {
        error = path + ": write error";
        return false;
    }
    return true;
}

}  // namespace tool

int main(int argc, char** argv) {
    if (argc < 2) {
        tool::PrintOverview(stderr);
        return 2;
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
