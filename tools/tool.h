// SPDX-License-Identifier: Apache-2.0
// The hostcrypt command-line tool: every command and every self-test registers
// itself from its own source file, so subsystems add theirs without touching
// a central list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostcrypt/types.h"

namespace tool {

struct Command {
    const char* name;                   // first word on the command line, e.g. "digest"
    const char* summary;                // one line for the overview
    const char* usage;                  // full help text of the command (--help)
    int (*run)(int argc, char** argv);  // argv[0] is the command name
};

struct SelfTest {
    int order;         // tests run in ascending order
    const char* name;  // algorithm name printed before the result
    // Returns true on success; `detail` may explain a failure.
    bool (*run)(std::string& detail);
};

struct CommandRegistration {
    explicit CommandRegistration(const Command& command);
};
struct SelfTestRegistration {
    explicit SelfTestRegistration(const SelfTest& test);
};

const std::vector<Command>& Commands();
const std::vector<SelfTest>& SelfTests();

// --- helpers shared by the commands --------------------------------------

// hostcrypt --version.
int PrintVersion();

// Prints "hostcrypt: <message>" to stderr and returns the exit status 1.  Every
// error of the tool, usage errors included, ends with this status.
int Fail(const std::string& message);
// "CKR_DATA_LEN_RANGE (0x21)": the name of a library result code and its value
// ("result 0x1234" for a value the library does not document).
std::string ResultName(CSP_RV rv);
// An ASCII copy in lower case: algorithm names are taken in any case.
std::string Lower(const std::string& text);
// True if argv holds --help or -h.
bool WantsHelp(int argc, char** argv);
// Parses hex (whitespace allowed); false on a bad digit or odd length.
bool ParseHex(const std::string& text, std::vector<uint8_t>& out);
std::string ToHex(const uint8_t* data, std::size_t len);
inline std::string ToHex(const std::vector<uint8_t>& v) { return ToHex(v.data(), v.size()); }
// Reads a whole file ("-" is stdin); false with `error` set on failure.
bool ReadFile(const std::string& path, std::vector<uint8_t>& out, std::string& error);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& data, std::string& error);
// The same for a file that receives private key material: a new file is created
// owner-only (0600 on POSIX), an existing one keeps no permission for group or
// others (it is never made wider), before any byte is written.
bool WriteSecretFile(const std::string& path, const std::vector<uint8_t>& data, std::string& error);
// True when `path` names a directory (an input the commands cannot read).
bool IsDirectory(const std::string& path);
// Streams a file ("-" is stdin) in chunks of up to `chunk` bytes to `sink`.
// `sink` returns false to stop; false with `error` set on a read error.
template <typename Sink>
bool StreamFile(const std::string& path, std::size_t chunk, Sink sink, std::string& error);

}  // namespace tool

#include "tool_stream.h"
