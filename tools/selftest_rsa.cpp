// SPDX-License-Identifier: Apache-2.0
// RSA self-tests: known answers of a fixed 1024-bit key (made with OpenSSL's
// command line, the same as tests/data/rsa/pkcs1_v15_openssl_1024.txt) and a
// generate-sign-verify round trip.
#include <cstring>
#include <string>
#include <vector>

#include "hostcrypt/hostcrypt.h"
#include "tool.h"

namespace {

const char* const kN =
    "f5b665408a604987fb1e2fc36a633619a57c7358b4ae5827b93fb6b383835ad426e769390683d7b9a66a69387a89"
    "776bce5b492c13c72573415f0e7ac14d995e8af9b651654359897bf067da4549c08dc4e153489e5125eaa93fbe8d"
    "053a5f29698931105e72ff6aefa758b6a3614051c2a42ed0ca029eddc1a62efd0bd3b449";
const char* const kD =
    "6e4a6dce778e5ad31fc3dffa9e41642244e6c4bbb7765e798e2c6c2ccdc66339c130b44975842e8bd588042ce6cb"
    "d77fdb839c279dc5112957d97c1d5bb1223aad8592802ce732d4cdea9a14076f83dcd52c183680cc26b88d7c7278"
    "36bad8c140a3112a5bcb5a27622a24db48d4dfc0ede4fa73074acda6719191cc73e3e265";
const char* const kP =
    "feefd25e24f0afbeb4e6b6bc530b8c9cec34a84117dee2cfac8053c4dfb2c2e7c622db9d04757027e02ca8d2c33b"
    "ba9ae5a729de1d745bda4e93666eed57d36b";
const char* const kQ =
    "f6bcb9c113ff8143c75013cc1a9be1d6bf579fd76f72e25aa94cc7b5a4b966ce19e3b86db672a4915efd2be33bfb"
    "6ea31a6051ebcaeb86c4c38b7979cd33381b";
const char* const kDp =
    "66ebb7081eedb465cf6e9d33666b713720fd19383e44d3587811cebfda77b6cc0f679f35c2c90ea06a965d09c99b"
    "e1780b62f33a22b609271735d6d2cdaaf945";
const char* const kDq =
    "0f2b290c4aab7189f62de119b225152c3b952a79771b8bf8e0e19c81794000a6f9067be71ac94f7eb465421675308e"
    "ebae0a6fdedc19c0ae460b440b8de6f133";
const char* const kQInv =
    "b5bfd7c1fedf6bf0b0d25d715fc20798ea8cca819c75102e6a2290715ebceee80ba888879379a71650b3d0ae7466"
    "4bb171e51d46bbfb14652d4694ad45d8ccf1";
// SHA-256 RSASSA-PKCS1-v1_5 signature of "abc".
const char* const kSignature =
    "4f2a9df059693e82e73730ee4e57b2758d0afb47f29475eb5f1f5e3a31f28c24eb8e416079dfc0b464ecbc8eeab3"
    "aba2fbf17830d9868853f8b62813e7ca922c83e3697467c113865a4a77684962166ac7e8ecac3b534cdd119e7313"
    "77d5088af6a0ffbe82329d974dc9eed17694d26d951bb80fc6d375eeb27b0c4652a38c8c";
// RSAES-PKCS1-v1_5 encryption of "hostcrypt".
const char* const kCiphertext =
    "200bf097068c9df5fc8dd5ff057a91417a3458048635234c3ecb1011f9c4e1a70c9c2e0b7a5b2e179bf987c26623"
    "dae0ef473589a5236c83a07701a1e6cec14cfdc9d37eb1c8161a242fe3038bedb8fb0b71640aec46ecdd8a450071"
    "c510939325a8654d182afaa3772f2e0a9d53906fcb0c7b98ab1af87365e2022a59c3edeb";

void Put(const char* hex, uint8_t* field, uint32_t* pLen) {
    std::vector<uint8_t> bytes;
    tool::ParseHex(hex, bytes);
    std::memcpy(field, bytes.data(), bytes.size());
    *pLen = static_cast<uint32_t>(bytes.size());
}

CSP_RSA_KEY_PAIR FixedKey() {
    CSP_RSA_KEY_PAIR kp;
    std::memset(&kp, 0, sizeof kp);
    kp.bits = 1024;
    Put(kN, kp.modulus, &kp.modulusLen);
    Put("010001", kp.publicExponent, &kp.publicExponentLen);
    Put(kD, kp.privateExponent, &kp.privateExponentLen);
    Put(kP, kp.prime1, &kp.prime1Len);
    Put(kQ, kp.prime2, &kp.prime2Len);
    Put(kDp, kp.exponent1, &kp.exponent1Len);
    Put(kDq, kp.exponent2, &kp.exponent2Len);
    Put(kQInv, kp.coefficient, &kp.coefficientLen);
    return kp;
}

struct Handle {
    CSP_HANDLE h = 0;
    ~Handle() {
        if (h != 0) Ex_DelKey(h);
    }
};

bool SignAndVerify(CSP_HANDLE h, const std::vector<uint8_t>& msg, std::vector<uint8_t>& sig,
                   std::string& detail) {
    CSP_CK_MECHANISM m{CKM_SHA256_RSA_PKCS, nullptr, 0};
    sig.assign(256, 0);
    uint32_t len = 256;
    if (Ex_SignInit(&m, h) != CKR_OK ||
        Ex_Sign(h, msg.data(), static_cast<uint32_t>(msg.size()), sig.data(), &len) != CKR_OK) {
        detail = "signing failed";
        return false;
    }
    sig.resize(len);
    if (Ex_VerifyInit(&m, h) != CKR_OK ||
        Ex_Verify(h, msg.data(), static_cast<uint32_t>(msg.size()), sig.data(), len) != CKR_OK) {
        detail = "verification failed";
        return false;
    }
    return true;
}

bool KnownSignature(std::string& detail) {
    const CSP_RSA_KEY_PAIR kp = FixedKey();
    Handle key;
    if (Ex_SetKeyPair(&kp, &key.h) != CKR_OK) return false;
    std::vector<uint8_t> sig, expected;
    tool::ParseHex(kSignature, expected);
    if (!SignAndVerify(key.h, {'a', 'b', 'c'}, sig, detail)) return false;
    if (sig != expected) {
        detail = "signature differs from the known answer";
        return false;
    }
    return true;
}

bool KnownDecryption(std::string& detail) {
    const CSP_RSA_KEY_PAIR kp = FixedKey();
    Handle key;
    if (Ex_SetKeyPair(&kp, &key.h) != CKR_OK) return false;
    std::vector<uint8_t> cipher;
    tool::ParseHex(kCiphertext, cipher);
    CSP_CK_MECHANISM m{CKM_RSA_PKCS, nullptr, 0};
    uint8_t plain[128];
    uint32_t len = sizeof plain;
    if (Ex_DecryptInit(&m, key.h) != CKR_OK ||
        Ex_Decrypt(key.h, cipher.data(), static_cast<uint32_t>(cipher.size()), plain, &len) !=
            CKR_OK) {
        detail = "decryption failed";
        return false;
    }
    if (len != 9 || std::memcmp(plain, "hostcrypt", 9) != 0) {
        detail = "plaintext differs from the known answer";
        return false;
    }
    if (Ex_RsaCheckKeyPair(&kp) != 1) {
        detail = "key-pair check failed";
        return false;
    }
    return true;
}

bool GenerateSignVerify(std::string& detail) {
    CSP_CK_MECHANISM gen{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
    Handle key;
    if (Ex_GenKey(&gen, &key.h, 1024) != CKR_OK) {
        detail = "generation failed";
        return false;
    }
    CSP_RSA_KEY_PAIR kp;
    if (Ex_GetKeyPair(key.h, &kp) != CKR_OK || Ex_RsaCheckKeyPair(&kp) != 1) {
        detail = "the generated pair does not check";
        return false;
    }
    std::memset(&kp, 0, sizeof kp);
    std::vector<uint8_t> sig;
    if (!SignAndVerify(key.h, {'r', 'o', 'u', 'n', 'd'}, sig, detail)) return false;
    // A flipped bit must not verify.
    sig.back() ^= 1;
    CSP_CK_MECHANISM m{CKM_SHA256_RSA_PKCS, nullptr, 0};
    const uint8_t msg[] = {'r', 'o', 'u', 'n', 'd'};
    if (Ex_VerifyInit(&m, key.h) != CKR_OK ||
        Ex_Verify(key.h, msg, sizeof msg, sig.data(), static_cast<uint32_t>(sig.size())) !=
            CKR_SIGNATURE_INVALID) {
        detail = "a damaged signature was accepted";
        return false;
    }
    return true;
}

const tool::SelfTestRegistration kSign({300, "RSA-1024 SHA-256 sign", KnownSignature});
const tool::SelfTestRegistration kDecrypt({301, "RSA-1024 PKCS#1 decrypt", KnownDecryption});
const tool::SelfTestRegistration kRoundTrip({302, "RSA generate/sign/verify", GenerateSignVerify});

}  // namespace
