// SPDX-License-Identifier: Apache-2.0
// The vector runner fails by itself where a test would otherwise pass without
// checking anything: an attribute never read, a missing file, an empty
// section; and it labels each failure with the case's file:line.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_util.h"

namespace {

constexpr const char kFixture[] = "harness/runner.txt";

void ReadBoth(hctest::VectorCase& c) {
    c.Get("Key");
    c.Get("Value");
}

TEST(VectorRunner, RunsEveryCaseInOrderWithItsSection) {
    std::vector<std::string> seen;
    const std::size_t n = hctest::RunVectorFile(kFixture, [&](hctest::VectorCase& c) {
        seen.push_back(c.Section() + ":" + c.Get("Value"));
        c.Get("Key");
    });
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(seen, (std::vector<std::string>{"First:one", "First:two", "Second:three"}));
}

TEST(VectorRunner, OneSectionRunsOnlyItsCases) {
    std::vector<std::string> keys;
    EXPECT_EQ(hctest::RunVectorFile(kFixture, "Second",
                                    [&](hctest::VectorCase& c) {
                                        keys.push_back(c.Get("Key"));
                                        c.Get("Value");
                                    }),
              1u);
    EXPECT_EQ(keys, std::vector<std::string>{"02"});
}

TEST(VectorRunner, AnAttributeNeverReadFailsTheCaseAtItsLine) {
    // The second case of the file starts at line 7; the first is read whole.
    EXPECT_NONFATAL_FAILURE(hctest::RunVectorFile(kFixture, "First",
                                                  [](hctest::VectorCase& c) {
                                                      if (c.Get("Key") == "00") c.Get("Value");
                                                  }),
                            "harness/runner.txt:7: attribute Value was not used");
}

TEST(VectorRunner, AFailureInsideACaseCarriesTheCaseLocation) {
    EXPECT_NONFATAL_FAILURE(hctest::RunVectorFile(kFixture, "Second",
                                                  [](hctest::VectorCase& c) {
                                                      ReadBoth(c);
                                                      ADD_FAILURE() << "the check of the case";
                                                  }),
                            "harness/runner.txt:11");
}

TEST(VectorRunner, AMissingAttributeFails) {
    EXPECT_NONFATAL_FAILURE(hctest::RunVectorFile(kFixture, "Second",
                                                  [](hctest::VectorCase& c) {
                                                      ReadBoth(c);
                                                      c.Get("Nonce");
                                                  }),
                            "missing attribute Nonce");
}

TEST(VectorRunner, AMissingFileOrAnEmptySectionFails) {
    EXPECT_NONFATAL_FAILURE(hctest::RunVectorFile("harness/no_such_file.txt", ReadBoth),
                            "cannot read");
    EXPECT_NONFATAL_FAILURE(hctest::RunVectorFile(kFixture, "Third", ReadBoth),
                            "harness/runner.txt [Third]: no cases");
}

}  // namespace
