// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tool {

template <typename Sink>
bool StreamFile(const std::string& path, std::size_t chunk, Sink sink, std::string& error) {
    if (IsDirectory(path)) {
        error = path + ": is a directory";
        return false;
    }
    FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> buf(chunk);
    bool ok = true;
    for (;;) {
        const std::size_t got = std::fread(buf.data(), 1, buf.size(), f);
        if (got > 0 && !sink(buf.data(), got)) break;
        if (got < buf.size()) {
            if (std::ferror(f)) {
                error = path + ": read error (" + std::strerror(errno) + ")";
                ok = false;
            }
            break;
        }
    }
    if (f != stdin) std::fclose(f);
    return ok;
}

}  // namespace tool
