// SPDX-License-Identifier: Apache-2.0
#include "cipher_test_util.h"

#include "common/length_query.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace ctest {

uint32_t MechanismByName(const std::string& name) {
    static const std::map<std::string, uint32_t> kNames = {
        {"CKM_RC2_ECB", CKM_RC2_ECB},         {"CKM_RC2_CBC", CKM_RC2_CBC},
        {"CKM_RC2_CBC_PAD", CKM_RC2_CBC_PAD}, {"CKM_RC4", CKM_RC4},
        {"CKM_DES_ECB", CKM_DES_ECB},         {"CKM_DES_CBC", CKM_DES_CBC},
        {"CKM_DES_CBC_PAD", CKM_DES_CBC_PAD}, {"CKM_DES3_ECB", CKM_DES3_ECB},
        {"CKM_DES3_CBC", CKM_DES3_CBC},       {"CKM_DES3_CBC_PAD", CKM_DES3_CBC_PAD},
        {"CKM_AES_ECB", CKM_AES_ECB},         {"CKM_AES_CBC", CKM_AES_CBC},
        {"CKM_AES_CBC_PAD", CKM_AES_CBC_PAD},
    };
    auto it = kNames.find(name);
    if (it == kNames.end()) {
        ADD_FAILURE() << "unknown mechanism " << name;
        return 0xFFFFFFFF;
    }
    return it->second;
}

uint32_t KeyGenFor(uint32_t m) {
    switch (m) {
        case CKM_RC2_ECB:
        case CKM_RC2_CBC:
        case CKM_RC2_CBC_PAD:
            return CKM_RC2_KEY_GEN;
        case CKM_RC4:
            return CKM_RC4_KEY_GEN;
        case CKM_DES_ECB:
        case CKM_DES_CBC:
        case CKM_DES_CBC_PAD:
        case CKM_DES_OFB64:
        case CKM_DES_OFB8:
        case CKM_DES_CFB64:
        case CKM_DES_CFB8:
            return CKM_DES_KEY_GEN;
        case CKM_DES3_ECB:
        case CKM_DES3_CBC:
        case CKM_DES3_CBC_PAD:
            return CKM_DES3_KEY_GEN;
        default:
            return CKM_AES_KEY_GEN;
    }
}

uint32_t UnitOf(uint32_t m) {
    switch (KeyGenFor(m)) {
        case CKM_AES_KEY_GEN:
            return 16;
        case CKM_RC4_KEY_GEN:
            return 1;
        default:
            return 8;
    }
}

bool IsPadded(uint32_t m) {
    return m == CKM_RC2_CBC_PAD || m == CKM_DES_CBC_PAD || m == CKM_DES3_CBC_PAD ||
           m == CKM_AES_CBC_PAD;
}

Mechanism::Mechanism(uint32_t mechanism, const Bytes& iv, uint32_t effectiveBits) {
    if (mechanism == CKM_RC2_ECB || mechanism == CKM_RC2_CBC || mechanism == CKM_RC2_CBC_PAD) {
        parameter.resize(4);
        std::memcpy(parameter.data(), &effectiveBits, 4);
        if (mechanism != CKM_RC2_ECB) parameter.insert(parameter.end(), iv.begin(), iv.end());
    } else {
        parameter = iv;
    }
    record = CSP_CK_MECHANISM{mechanism, parameter.empty() ? nullptr : parameter.data(),
                              static_cast<uint32_t>(parameter.size())};
}

Mechanism::Mechanism(const Mechanism& other) : parameter(other.parameter), record(other.record) {
    record.pParameter = parameter.empty() ? nullptr : parameter.data();
}

namespace {

void Note(CSP_RV* rv, CSP_RV value) {
    if (rv != nullptr && *rv == CKR_OK) *rv = value;
}

using InitFn = CSP_RV (*)(const CSP_CK_MECHANISM*, CSP_HANDLE);
using OnceFn = CSP_RV (*)(CSP_HANDLE, const uint8_t*, uint32_t, uint8_t*, uint32_t*);
using FinalFn = CSP_RV (*)(CSP_HANDLE, uint8_t*, uint32_t*);

Bytes RunOnce(InitFn init, OnceFn once, CSP_HANDLE h, Mechanism m, const Bytes& in, CSP_RV* rv) {
    if (rv != nullptr) *rv = CKR_OK;
    CSP_RV r = init(m.get(), h);
    if (r != CKR_OK) {
        Note(rv, r);
        return {};
    }
    Bytes out = hctest::CallWithLengthQuery(
        [&](uint8_t* o, uint32_t* len) {
            return once(h, in.data(), static_cast<uint32_t>(in.size()), o, len);
        },
        &r);
    Note(rv, r);
    return out;
}

Bytes RunParts(InitFn init, OnceFn update, FinalFn final, CSP_HANDLE h, Mechanism m,
               const Bytes& in, const std::vector<std::size_t>& parts, CSP_RV* rv) {
    if (rv != nullptr) *rv = CKR_OK;
    Bytes out;
    CSP_RV r = init(m.get(), h);
    if (r != CKR_OK) {
        Note(rv, r);
        return {};
    }
    std::size_t at = 0;
    auto feed = [&](std::size_t n) {
        CSP_RV q = CKR_OK;
        const Bytes piece = hctest::CallWithLengthQuery(
            [&](uint8_t* o, uint32_t* len) {
                return update(h, in.data() + at, static_cast<uint32_t>(n), o, len);
            },
            &q);
        out.insert(out.end(), piece.begin(), piece.end());
        Note(rv, q);
        at += n;
    };
    for (std::size_t p : parts) {
        if (at + p > in.size()) break;
        feed(p);
    }
    if (at < in.size()) feed(in.size() - at);
    const Bytes last = hctest::CallWithLengthQuery(
        [&](uint8_t* o, uint32_t* len) { return final(h, o, len); }, &r);
    Note(rv, r);
    out.insert(out.end(), last.begin(), last.end());
    return out;
}

}  // namespace

Bytes EncryptOnce(CSP_HANDLE h, Mechanism m, const Bytes& in, CSP_RV* rv) {
    return RunOnce(Ex_EncryptInit, Ex_Encrypt, h, m, in, rv);
}
Bytes DecryptOnce(CSP_HANDLE h, Mechanism m, const Bytes& in, CSP_RV* rv) {
    return RunOnce(Ex_DecryptInit, Ex_Decrypt, h, m, in, rv);
}
Bytes EncryptInParts(CSP_HANDLE h, Mechanism m, const Bytes& in,
                     const std::vector<std::size_t>& parts, CSP_RV* rv) {
    return RunParts(Ex_EncryptInit, Ex_EncryptUpdate, Ex_EncryptFinal, h, m, in, parts, rv);
}
Bytes DecryptInParts(CSP_HANDLE h, Mechanism m, const Bytes& in,
                     const std::vector<std::size_t>& parts, CSP_RV* rv) {
    return RunParts(Ex_DecryptInit, Ex_DecryptUpdate, Ex_DecryptFinal, h, m, in, parts, rv);
}

std::vector<std::size_t> EvenParts(std::size_t total, std::size_t chunk) {
    std::vector<std::size_t> parts;
    for (std::size_t at = 0; at < total; at += chunk) parts.push_back(chunk);
    return parts;
}

const std::vector<MechanismCase>& TransformingMechanisms() {
    static const std::vector<MechanismCase> kCases = {
        {CKM_RC2_ECB, "RC2_ECB", 16},         {CKM_RC2_CBC, "RC2_CBC", 16},
        {CKM_RC2_CBC_PAD, "RC2_CBC_PAD", 5},  {CKM_RC4, "RC4", 16},
        {CKM_DES_ECB, "DES_ECB", 8},          {CKM_DES_CBC, "DES_CBC", 8},
        {CKM_DES_CBC_PAD, "DES_CBC_PAD", 8},  {CKM_DES3_ECB, "DES3_ECB", 24},
        {CKM_DES3_CBC, "DES3_CBC", 24},       {CKM_DES3_CBC_PAD, "DES3_CBC_PAD", 24},
        {CKM_AES_ECB, "AES_ECB", 16},         {CKM_AES_CBC, "AES_CBC", 24},
        {CKM_AES_CBC_PAD, "AES_CBC_PAD", 32},
    };
    return kCases;
}

namespace {
void Collect(const char* line, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(line);
}
}  // namespace

DebugCapture::DebugCapture() { hostcrypt_set_debug_listener(&Collect, &lines); }
DebugCapture::~DebugCapture() { hostcrypt_set_debug_listener(nullptr, nullptr); }

}  // namespace ctest
