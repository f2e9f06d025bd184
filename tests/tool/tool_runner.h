// SPDX-License-Identifier: Apache-2.0
// Runs the hostcrypt command (and OpenSSL's) as a child process in a scratch
// folder, with standard input, output and error caught in files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hctest {

struct CommandResult {
    int status = -1;  // exit status; -1 when the process did not exit normally
    std::string out, err;
};

// A scratch folder per test, removed afterwards; the helpers name files in it.
class ToolTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Skips the test when the tool (or the openssl command) is not built or found.
    bool HaveTool() const;
    bool HaveOpenSsl() const;

    // argv[0] is "hostcrypt" or "openssl"; other words are passed as they are.
    // `stdinFile` (a path) feeds standard input; empty: /dev/null.
    CommandResult Run(std::vector<std::string> argv, const std::string& stdinFile = "");

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    void Write(const std::string& name, const std::string& text) const;
    std::vector<uint8_t> Read(const std::string& name) const;
    static std::string Fixture(const std::string& name);  // tests/data/tool/<name>

  private:
    std::string dir_;
};

}  // namespace hctest
