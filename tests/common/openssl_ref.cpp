// SPDX-License-Identifier: Apache-2.0
#include "openssl_ref.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>

#include "common/sm2_curve/evp_sm2.h"

namespace sm2ref {
namespace {

// --- a little DER ----------------------------------------------------------
void PutLength(Bytes& out, std::size_t len) {
    if (len < 0x80) {
        out.push_back(static_cast<uint8_t>(len));
    } else if (len < 0x100) {
        out.push_back(0x81);
        out.push_back(static_cast<uint8_t>(len));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<uint8_t>(len >> 8));
        out.push_back(static_cast<uint8_t>(len));
    }
}
void PutTlv(Bytes& out, uint8_t tag, const Bytes& value) {
    out.push_back(tag);
    PutLength(out, value.size());
    out.insert(out.end(), value.begin(), value.end());
}
Bytes IntegerValue(const uint8_t* p, std::size_t len) {
    std::size_t i = 0;
    while (i + 1 < len && p[i] == 0) ++i;
    Bytes v;
    if (p[i] & 0x80) v.push_back(0);
    v.insert(v.end(), p + i, p + len);
    return v;
}
// Reads one TLV at `pos`; returns its value and advances `pos`.
bool GetTlv(const Bytes& in, std::size_t& pos, uint8_t tag, Bytes& value) {
    if (pos + 2 > in.size() || in[pos] != tag) return false;
    std::size_t len = in[pos + 1];
    pos += 2;
    if (len & 0x80) {
        const std::size_t n = len & 0x7F;
        if (n == 0 || n > 2 || pos + n > in.size()) return false;
        len = 0;
        for (std::size_t i = 0; i < n; ++i) len = len << 8 | in[pos++];
    }
    if (pos + len > in.size()) return false;
    value.assign(in.begin() + pos, in.begin() + pos + len);
    pos += len;
    return true;
}
// An INTEGER value right-aligned in 32 bytes.
bool Fixed32(const Bytes& integer, uint8_t* out) {
    Bytes v = integer;
    while (v.size() > 32 && v[0] == 0) v.erase(v.begin());
    if (v.size() > 32) return false;
    std::fill(out, out + 32, 0);
    std::copy(v.begin(), v.end(), out + 32 - v.size());
    return true;
}

Pkey FromParams(const Bytes* privateKey, const Bytes& publicKey) {
    EXPECT_EQ(publicKey.size(), 64u);
    EVP_PKEY* key =
        ImportKey(privateKey != nullptr ? privateKey->data() : nullptr, publicKey.data());
    if (key == nullptr) ADD_FAILURE() << "EVP_PKEY_fromdata failed";
    return Pkey(key);
}

}  // namespace

Bytes Sm3(const Bytes& data) {
    Bytes out(32);
    unsigned int len = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sm3(), nullptr), 1);
    return out;
}

Pkey GenerateKey(Bytes& privateKey, Bytes& publicKey) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2");
    EXPECT_NE(key, nullptr);
    BIGNUM* d = nullptr;
    EXPECT_EQ(EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &d), 1);
    privateKey.assign(32, 0);
    BN_bn2binpad(d, privateKey.data(), 32);
    BN_free(d);
    uint8_t point[65];
    size_t len = 0;
    EXPECT_EQ(
        EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof(point), &len),
        1);
    EXPECT_EQ(len, 65u);
    publicKey.assign(point + 1, point + 65);
    return Pkey(key);
}

Pkey KeyFromBytes(const Bytes& privateKey, const Bytes& publicKey) {
    return FromParams(&privateKey, publicKey);
}
Pkey PublicKeyFromBytes(const Bytes& publicKey) { return FromParams(nullptr, publicKey); }

Bytes SignDer(EVP_PKEY* key, const Bytes& message) {
    Bytes sig;
    EXPECT_TRUE(SignDerInto(key, message.data(), message.size(), sig));
    return sig;
}

bool VerifyDer(EVP_PKEY* key, const Bytes& message, const Bytes& der) {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new(key, nullptr);
    EVP_PKEY_CTX_set1_id(pctx, kDefaultIdText, 16);
    EVP_MD_CTX_set_pkey_ctx(md, pctx);
    const bool ok =
        EVP_DigestVerifyInit(md, nullptr, EVP_sm3(), nullptr, key) == 1 &&
        EVP_DigestVerify(md, der.data(), der.size(), message.data(), message.size()) == 1;
    EVP_MD_CTX_free(md);
    EVP_PKEY_CTX_free(pctx);
    return ok;
}

Bytes DerToRs(const Bytes& der) {
    Bytes seq, r, s, rs(64);
    std::size_t pos = 0, inner = 0;
    if (!GetTlv(der, pos, 0x30, seq) || !GetTlv(seq, inner, 0x02, r) ||
        !GetTlv(seq, inner, 0x02, s) || !Fixed32(r, rs.data()) || !Fixed32(s, rs.data() + 32)) {
        ADD_FAILURE() << "bad DER signature";
        return {};
    }
    return rs;
}

Bytes RsToDer(const Bytes& rs) {
    Bytes body, der;
    PutTlv(body, 0x02, IntegerValue(rs.data(), 32));
    PutTlv(body, 0x02, IntegerValue(rs.data() + 32, 32));
    PutTlv(der, 0x30, body);
    return der;
}

Bytes EncryptDer(EVP_PKEY* key, const Bytes& message) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    size_t len = 0;
    EXPECT_EQ(EVP_PKEY_encrypt_init(ctx), 1);
    EXPECT_EQ(EVP_PKEY_encrypt(ctx, nullptr, &len, message.data(), message.size()), 1);
    Bytes out(len);
    EXPECT_EQ(EVP_PKEY_encrypt(ctx, out.data(), &len, message.data(), message.size()), 1);
    out.resize(len);
    EVP_PKEY_CTX_free(ctx);
    return out;
}

bool DecryptDer(EVP_PKEY* key, const Bytes& der, Bytes& message) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    size_t len = 0;
    bool ok = EVP_PKEY_decrypt_init(ctx) == 1 &&
              EVP_PKEY_decrypt(ctx, nullptr, &len, der.data(), der.size()) == 1;
    if (ok) {
        message.assign(len, 0);
        ok = EVP_PKEY_decrypt(ctx, message.data(), &len, der.data(), der.size()) == 1;
        message.resize(len);
    }
    EVP_PKEY_CTX_free(ctx);
    return ok;
}

Bytes DerToC1C2C3(const Bytes& der) {
    Bytes seq, x, y, c3, c2;
    std::size_t pos = 0, inner = 0;
    Bytes out(65);
    out[0] = 0x04;
    if (!GetTlv(der, pos, 0x30, seq) || !GetTlv(seq, inner, 0x02, x) ||
        !GetTlv(seq, inner, 0x02, y) || !GetTlv(seq, inner, 0x04, c3) ||
        !GetTlv(seq, inner, 0x04, c2) || !Fixed32(x, out.data() + 1) ||
        !Fixed32(y, out.data() + 33) || c3.size() != 32) {
        ADD_FAILURE() << "bad DER SM2 ciphertext";
        return {};
    }
    out.insert(out.end(), c2.begin(), c2.end());
    out.insert(out.end(), c3.begin(), c3.end());
    return out;
}

Bytes C1C2C3ToDer(const Bytes& ct) {
    const std::size_t l = ct.size() - 97;
    Bytes body, der;
    PutTlv(body, 0x02, IntegerValue(ct.data() + 1, 32));
    PutTlv(body, 0x02, IntegerValue(ct.data() + 33, 32));
    PutTlv(body, 0x04, Bytes(ct.begin() + 65 + l, ct.end()));
    PutTlv(body, 0x04, Bytes(ct.begin() + 65, ct.begin() + 65 + l));
    PutTlv(der, 0x30, body);
    return der;
}

}  // namespace sm2ref
