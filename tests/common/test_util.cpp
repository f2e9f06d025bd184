// SPDX-License-Identifier: Apache-2.0
#include "test_util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace hctest {

const std::vector<std::size_t> kChunkSizes = {1,  2,  5,  7,  8,  9,  15, 16,
                                              17, 31, 32, 33, 63, 64, 65, 512};

static int Nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Bytes FromHex(const std::string& hex) {
    Bytes out;
    int high = -1;
    for (char c : hex) {
        if (c == ' ' || c == '\t' || c == ':') continue;
        const int v = Nibble(c);
        if (v < 0) {
            ADD_FAILURE() << "bad hex digit in '" << hex << "'";
            return {};
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0) ADD_FAILURE() << "odd-length hex '" << hex << "'";
    return out;
}

std::string ToHex(const uint8_t* data, std::size_t len) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < len; ++i) {
        s.push_back(kDigits[data[i] >> 4]);
        s.push_back(kDigits[data[i] & 15]);
    }
    return s;
}

uint32_t TestSeed() {
    static const uint32_t seed = [] {
        const char* text = std::getenv("HC_TEST_SEED");
        uint32_t s = 0;
        if (text != nullptr && *text != '\0') {
            char* end = nullptr;
            errno = 0;
            const unsigned long value = std::strtoul(text, &end, 0);
            if (errno != 0 || *end != '\0' || value > UINT32_MAX)
                ADD_FAILURE() << "HC_TEST_SEED='" << text << "' is not a 32-bit number";
            s = static_cast<uint32_t>(value);
        } else {
            s = std::random_device{}();
        }
        std::printf("HC_TEST_SEED=%lu (set it in the environment to replay this run)\n",
                    static_cast<unsigned long>(s));
        std::fflush(stdout);
        return s;
    }();
    return seed;
}

std::mt19937 SeededRng() {
    std::string name = "(no test)";
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        name = std::string(info->test_suite_name()) + "." + info->name();
    uint32_t h = 2166136261u;  // FNV-1a over the test's name
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return std::mt19937(TestSeed() ^ h);
}

Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes PseudoRandom(std::size_t len, uint32_t seed) {
    Bytes out(len);
    uint64_t x = 0x9E3779B97F4A7C15ull ^ seed;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b = static_cast<uint8_t>(x >> 24);
    }
    return out;
}

VectorCase::VectorCase(std::string file, int line, std::string section,
                       std::map<std::string, std::string> attrs)
    : file_(std::move(file)), line_(line), section_(std::move(section)), attrs_(std::move(attrs)) {}

bool VectorCase::Has(const std::string& name) const { return attrs_.count(name) != 0; }

const std::string& VectorCase::Get(const std::string& name) {
    static const std::string kEmpty;
    auto it = attrs_.find(name);
    if (it == attrs_.end()) {
        ADD_FAILURE() << Where() << ": missing attribute " << name;
        return kEmpty;
    }
    consumed_.insert(name);
    return it->second;
}

Bytes VectorCase::GetHex(const std::string& name) { return FromHex(Get(name)); }

std::string VectorCase::Where() const { return file_ + ":" + std::to_string(line_); }

void VectorCase::ExpectAllConsumed() const {
    for (const auto& kv : attrs_)
        if (consumed_.count(kv.first) == 0)
            ADD_FAILURE() << Where() << ": attribute " << kv.first << " was not used";
}

std::string DataPath(const std::string& relative) {
    if (!relative.empty() && relative[0] == '/') return relative;
    return std::string(HC_TEST_DATA_DIR) + "/" + relative;
}

namespace {

// Reads every case of the file; fails the test if the file cannot be read.
std::vector<VectorCase> LoadVectors(const std::string& relative, bool& readable) {
    std::vector<VectorCase> cases;
    std::ifstream in(DataPath(relative));
    readable = static_cast<bool>(in);
    if (!readable) {
        ADD_FAILURE() << "cannot read " << DataPath(relative);
        return cases;
    }
    std::string line, section;
    std::map<std::string, std::string> attrs;
    int lineNo = 0, caseLine = 0;
    auto flush = [&] {
        if (!attrs.empty()) cases.emplace_back(relative, caseLine, section, std::move(attrs));
        attrs.clear();
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos) {
            flush();
            continue;
        }
        if (line[first] == '#') continue;
        if (line[first] == '[') {
            flush();
            const auto close = line.find(']', first);
            section = line.substr(
                first + 1, close == std::string::npos ? std::string::npos : close - first - 1);
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            ADD_FAILURE() << relative << ":" << lineNo << ": expected 'Name = value'";
            continue;
        }
        auto trim = [](std::string s) {
            const auto b = s.find_first_not_of(" \t");
            const auto e = s.find_last_not_of(" \t");
            return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
        };
        if (attrs.empty()) caseLine = lineNo;
        attrs[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    flush();
    return cases;
}

}  // namespace

namespace {

// The fatal failures the running test has recorded so far.
int FatalFailures() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr) return 0;
    const ::testing::TestResult* result = info->result();
    int fatal = 0;
    for (int i = 0; i < result->total_part_count(); ++i)
        if (result->GetTestPartResult(i).fatally_failed()) ++fatal;
    return fatal;
}

}  // namespace

std::size_t RunCases(std::vector<VectorCase>& cases, const std::string& label,
                     const std::function<void(VectorCase&)>& test) {
    for (auto& c : cases) {
        SCOPED_TRACE(c.Where());
        const int fatalBefore = FatalFailures();
        test(c);
        // A case stopped by an ASSERT has left attributes unread for that reason.
        if (FatalFailures() == fatalBefore) c.ExpectAllConsumed();
    }
    if (cases.empty()) ADD_FAILURE() << label << ": no cases";
    return cases.size();
}

namespace {

// Every case of the file, or of one section when `section` is not null.
std::size_t RunSelected(const std::string& path, const std::string* section,
                        const std::function<void(VectorCase&)>& test) {
    bool readable = false;
    auto all = LoadVectors(path, readable);
    if (!readable) return 0;  // already reported
    std::vector<VectorCase> cases;
    for (auto& c : all)
        if (section == nullptr || c.Section() == *section) cases.push_back(std::move(c));
    return RunCases(cases, section == nullptr ? path : path + " [" + *section + "]", test);
}

}  // namespace

std::size_t RunVectorFile(const std::string& path, const std::function<void(VectorCase&)>& test) {
    return RunSelected(path, nullptr, test);
}

std::size_t RunVectorFile(const std::string& path, const std::string& section,
                          const std::function<void(VectorCase&)>& test) {
    return RunSelected(path, &section, test);
}

}  // namespace hctest
