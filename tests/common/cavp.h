// SPDX-License-Identifier: Apache-2.0
// The published vector files of Debian's python3-cryptography-vectors (NIST
// CAVP responses, RFC test vectors), read from where the package installed
// them.  Tests skip with a clear message when the package is absent.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace hctest {

// The folder of the package's vector files, or "" when it is not installed.
inline std::string CavpDir() { return HC_CAVP_DIR; }

// The absolute path of `relative` inside that folder ("" without the package).
inline std::string CavpFile(const std::string& relative) {
    return CavpDir().empty() ? std::string() : CavpDir() + "/" + relative;
}

}  // namespace hctest

// Skips the current test when the vector package is missing.
#define HC_REQUIRE_CAVP()                                                                  \
    do {                                                                                   \
        if (hctest::CavpDir().empty())                                                     \
            GTEST_SKIP() << "python3-cryptography-vectors is not installed "               \
                            "(scripts/install-deps.sh installs it); CAVP vectors not run"; \
    } while (0)
