// SPDX-License-Identifier: Apache-2.0
// The helpers every command shares (tool.h): messages, hex, whole files.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "tool.h"

namespace tool {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct ResultCode {
    CSP_RV value;
    const char* name;
};
// The result codes the library documents (hostcrypt/types.h).
const ResultCode kResultCodes[] = {
    {CKR_OK, "CKR_OK"},
    {CKR_HOST_MEMORY, "CKR_HOST_MEMORY"},
    {CKR_GENERAL_ERROR, "CKR_GENERAL_ERROR"},
    {CKR_ARGUMENTS_BAD, "CKR_ARGUMENTS_BAD"},
    {CKR_ATTRIBUTE_TYPE_INVALID, "CKR_ATTRIBUTE_TYPE_INVALID"},
    {CKR_DATA_LEN_RANGE, "CKR_DATA_LEN_RANGE"},
    {CKR_ENCRYPTED_DATA_INVALID, "CKR_ENCRYPTED_DATA_INVALID"},
    {CKR_ENCRYPTED_DATA_LEN_RANGE, "CKR_ENCRYPTED_DATA_LEN_RANGE"},
    {CKR_FUNCTION_NOT_SUPPORTED, "CKR_FUNCTION_NOT_SUPPORTED"},
    {CKR_KEY_HANDLE_INVALID, "CKR_KEY_HANDLE_INVALID"},
    {CKR_KEY_SIZE_RANGE, "CKR_KEY_SIZE_RANGE"},
    {CKR_KEY_TYPE_INCONSISTENT, "CKR_KEY_TYPE_INCONSISTENT"},
    {CKR_MECHANISM_INVALID, "CKR_MECHANISM_INVALID"},
    {CKR_MECHANISM_PARAM_INVALID, "CKR_MECHANISM_PARAM_INVALID"},
    {CKR_OPERATION_NOT_INITIALIZED, "CKR_OPERATION_NOT_INITIALIZED"},
    {CKR_SIGNATURE_INVALID, "CKR_SIGNATURE_INVALID"},
    {CKR_BUFFER_TOO_SMALL, "CKR_BUFFER_TOO_SMALL"},
};

#if !defined(_WIN32)
// Opens `path` for writing with no permission beyond the owner's: created
// 0600, or narrowed to the owner's bits when it exists; emptied only then.
FILE* OpenOwnerOnly(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && S_ISREG(st.st_mode)) {
        if ((st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 0700) != 0) {
            error = path + ": cannot make the file readable by its owner only (" +
                    std::strerror(errno) + "); nothing written";
            ok = false;
        } else if (::ftruncate(fd, 0) != 0) {
            error = path + ": " + std::strerror(errno);
            ok = false;
        }
    } else if (!ok) {
        error = path + ": " + std::strerror(errno);
    }
    FILE* f = ok ? ::fdopen(fd, "wb") : nullptr;
    if (f == nullptr) {
        if (error.empty()) error = path + ": " + std::strerror(errno);
        ::close(fd);
    }
    return f;
}
#endif

bool WriteTo(FILE* f, const std::string& path, const std::vector<uint8_t>& data,
             std::string& error) {
    // An empty vector may have no storage at all: fwrite must not see its null pointer.
    const bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    const bool closed = f == stdout ? std::fflush(f) == 0 : std::fclose(f) == 0;
    if (!ok || !closed) {
        error = path + ": write error";
        return false;
    }
    return true;
}

}  // namespace

int Fail(const std::string& message) {
    std::fprintf(stderr, "hostcrypt: %s\n", message.c_str());
    return 1;
}

std::string ResultName(CSP_RV rv) {
    char value[32];
    std::snprintf(value, sizeof value, "0x%lX", static_cast<unsigned long>(rv));
    for (const ResultCode& code : kResultCodes)
        if (code.value == rv) return std::string(code.name) + " (" + value + ")";
    return std::string("result ") + value;
}

std::string Lower(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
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

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return path != "-" && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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
    return WriteTo(f, path, data, error);
}

bool WriteSecretFile(const std::string& path, const std::vector<uint8_t>& data,
                     std::string& error) {
#if defined(_WIN32)
    // A new file takes the folder's access list, which in a user's profile
    // admits that user only; there is no mode to give here.
    return WriteFile(path, data, error);
#else
    if (path == "-") return WriteFile(path, data, error);
    FILE* f = OpenOwnerOnly(path, error);
    return f != nullptr && WriteTo(f, path, data, error);
#endif
}

}  // namespace tool
