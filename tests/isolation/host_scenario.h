// SPDX-License-Identifier: Apache-2.0
// Host scenarios: a test that sets up the process's OpenSSL the way a host
// might (its own module folder, configuration file, providers, engines) runs
// in a fresh process of its own, so that nothing an earlier test did to
// OpenSSL's process-wide state decides its outcome, and the host's set-up
// decides nothing for the tests after it.
//
//   TEST(HostScenario, Something) {
//       if (!hcscenario::IsChild()) {
//           const auto dir = hcscenario::TempPath::Folder();
//           return hcscenario::RunChild({{"OPENSSL_MODULES", dir.path}});
//       }
//       ... set up the host, then hcscenario::ExpectPublishedAnswers();
//   }
//
// POSIX only: the child is this test binary again (/proc/self/exe), run with
// a filter naming the one test.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace hcscenario {

using Environment = std::vector<std::pair<std::string, std::string>>;

// True in the child process that RunChild started.
bool IsChild();

// In the parent: runs the current test again in a child process with
// `environment` added, and expects it to exit with status 0 (the child prints
// its own failures).
void RunChild(const Environment& environment = {});

// Every algorithm family of the library on published answers: AES-128-CBC of
// SP 800-38A F.2.1/F.2.2 with several starts on one key object (the same IV
// again, a new IV, single-part and multi-part), SHA-256 and MD5 of "abc"
// (FIPS 180-4, RFC 1321), RC4 (RFC 6229), RSA private-key operations against
// OpenSSL's BN_mod_exp, SM2 on the GM/T 0003.5 signature example and a sign
// and verify of its own, random bytes; then the thread's error queue must be
// empty.
void ExpectPublishedAnswers();

// A fresh empty folder, or a fresh file holding `text`, under /tmp; removed
// when the object goes.  `path` is empty when it could not be made.
struct TempPath {
    std::string path;
    bool folder = false;

    static TempPath Folder();
    static TempPath File(const std::string& text);
    ~TempPath();
    TempPath(TempPath&& other) noexcept : path(std::move(other.path)), folder(other.folder) {
        other.path.clear();
    }
    TempPath(const TempPath&) = delete;
    TempPath& operator=(const TempPath&) = delete;

  private:
    TempPath() = default;
};

}  // namespace hcscenario
