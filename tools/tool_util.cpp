// The helpers every command shares (tool.h): messages, hex, whole files.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tool.h"

namespace tool {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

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
