// SPDX-License-Identifier: Apache-2.0
// Helpers shared by the test binaries: hex conversion, random bytes for
// cross-checks, and the known-answer vector file reader.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace hctest {

using Bytes = std::vector<uint8_t>;

Bytes FromHex(const std::string& hex);  // aborts the test on bad hex
std::string ToHex(const uint8_t* data, std::size_t len);
inline std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }
Bytes Ascii(const std::string& text);
// Deterministic pseudo-random bytes for property tests (not for keys).
Bytes PseudoRandom(std::size_t len, uint32_t seed);

// The seed of the random tests: HC_TEST_SEED from the environment (decimal, or
// hex with 0x) replays a run; otherwise a fresh seed is drawn.  The first use
// in a test binary prints "HC_TEST_SEED=<seed>", so every failing test's output
// says how to replay it.
uint32_t TestSeed();
// A generator for the running test: TestSeed() mixed with the test's full
// name, so that tests draw different streams and one test replays alone too.
std::mt19937 SeededRng();

// The chunk sizes every streaming path is swept with.
extern const std::vector<std::size_t> kChunkSizes;

// A vector file: "Name = value" lines, cases separated by blank lines, '#'
// comments.  "[Section]" lines set a section name that applies to the
// following cases.  Every attribute of a case must be read by the test, or the
// case fails (so a misspelt attribute never goes unnoticed); RunVectorFile
// checks that after each case.
class VectorCase {
  public:
    VectorCase(std::string file, int line, std::string section,
               std::map<std::string, std::string> attrs);
    bool Has(const std::string& name) const;
    const std::string& Get(const std::string& name);  // fails the test when missing
    Bytes GetHex(const std::string& name);
    const std::string& Section() const { return section_; }
    // "file:line" for messages.
    std::string Where() const;

  private:
    friend std::size_t RunCases(std::vector<VectorCase>& cases, const std::string& label,
                                const std::function<void(VectorCase&)>& test);
    // Fails the current test for every attribute that was never read.
    void ExpectAllConsumed() const;

    std::string file_;
    int line_;
    std::string section_;
    std::map<std::string, std::string> attrs_;
    std::set<std::string> consumed_;
};

// The absolute path of tests/data/<relative>; an absolute path stays as it is.
std::string DataPath(const std::string& relative);

// Runs `test` on every case of the vector file (tests/data/<path>, or an
// absolute path), each failure labelled with the case's file:line, and fails
// the case for every attribute `test` never read (unless an ASSERT stopped the
// case: that failure is reported alone).  A file that cannot be read or has no
// cases fails.  Returns the number of cases run.
std::size_t RunVectorFile(const std::string& path, const std::function<void(VectorCase&)>& test);
// The same over the cases of one "[Section]" only; a section without cases fails.
std::size_t RunVectorFile(const std::string& path, const std::string& section,
                          const std::function<void(VectorCase&)>& test);

}  // namespace hctest
