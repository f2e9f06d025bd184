// SPDX-License-Identifier: Apache-2.0
// Helpers of the cipher tests: key handles of every class, mechanism records
// with their parameters, and one-shot / multi-part runs through the exports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/key_handle.h"
#include "common/test_util.h"
#include "hostcrypt/hostcrypt.h"

namespace ctest {

using hctest::Bytes;
using hctest::KeyHandle;

// "CKM_AES_CBC" -> 0x1082 (the cipher mechanisms only); fails the test otherwise.
uint32_t MechanismByName(const std::string& name);
// The key-generation mechanism whose class serves `cipherMechanism`.
uint32_t KeyGenFor(uint32_t cipherMechanism);
// Unit in bytes and whether the mechanism pads.
uint32_t UnitOf(uint32_t cipherMechanism);
bool IsPadded(uint32_t cipherMechanism);

// A mechanism record with its own parameter bytes: the IV for AES/DES CBC,
// CSP_RC2_PARAMS or CSP_RC2_CBC_PARAMS for RC2 (effective bits, IV).
struct Mechanism {
    Mechanism(uint32_t mechanism, const Bytes& iv = {}, uint32_t effectiveBits = 64);
    Mechanism(const Mechanism& other);
    Mechanism& operator=(const Mechanism&) = delete;
    CSP_CK_MECHANISM* get() { return &record; }
    Bytes parameter;
    CSP_CK_MECHANISM record;
};

// Single-part runs through Init + Ex_Encrypt / Ex_Decrypt (length query first).
// `rv` receives the first failing result, CKR_OK otherwise.
Bytes EncryptOnce(CSP_HANDLE h, Mechanism m, const Bytes& in, CSP_RV* rv = nullptr);
Bytes DecryptOnce(CSP_HANDLE h, Mechanism m, const Bytes& in, CSP_RV* rv = nullptr);
// Multi-part runs: Init, updates of the given part sizes (the rest in one last
// part), final.
Bytes EncryptInParts(CSP_HANDLE h, Mechanism m, const Bytes& in,
                     const std::vector<std::size_t>& parts, CSP_RV* rv = nullptr);
Bytes DecryptInParts(CSP_HANDLE h, Mechanism m, const Bytes& in,
                     const std::vector<std::size_t>& parts, CSP_RV* rv = nullptr);
// Parts of `chunk` bytes each.
std::vector<std::size_t> EvenParts(std::size_t total, std::size_t chunk);

// Every symmetric mechanism that transforms data, with a fitting key length.
struct MechanismCase {
    uint32_t mechanism;
    const char* name;
    uint32_t keyLen;
};
const std::vector<MechanismCase>& TransformingMechanisms();

// Collects debug-channel lines while alive.
class DebugCapture {
  public:
    DebugCapture();
    ~DebugCapture();
    std::vector<std::string> lines;
};

}  // namespace ctest
