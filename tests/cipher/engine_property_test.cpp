// SPDX-License-Identifier: Apache-2.0
// Properties over random inputs for every mechanism: multi-part equals single
// part for random splits (inside blocks too), decryption inverts encryption,
// the caller's IV is never written, in-place buffers work; and the results
// agree with OpenSSL's EVP ciphers.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <random>

#include "cipher_test_util.h"

namespace {

using ctest::Bytes;

// Takes the low byte of each generator output and moves the generator on by one output per byte,
// so adding, dropping or reordering a call in a test changes every later random input of that
// test.
Bytes RandomBytes(std::mt19937& rng, std::size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

// The sizes add up to exactly total, and a total of 0 gives an empty list. A zero part leaves at
// where it is, so the loop just draws again.
std::vector<std::size_t> RandomSplits(std::mt19937& rng, std::size_t total) {
    std::vector<std::size_t> parts;
    std::size_t at = 0;
    while (at < total) {
        std::size_t p = rng() % 4 == 0 ? 0 : rng() % 40;  // empty parts too
        // The last part is cut to what is left: with total 100, at 90 and a draw of 25, the part
        // becomes 10.
        if (at + p > total) p = total - at;
        parts.push_back(p);
        at += p;
    }
    return parts;
}

// Builds a fresh random parameter: an IV of one unit for the chaining mechanisms, empty bytes for
// the rest. The last argument, 1 to 1024, is drawn for every mechanism.
ctest::Mechanism MechanismFor(uint32_t mech, std::mt19937& rng) {
    const uint32_t unit = ctest::UnitOf(mech);
    // Works by exclusion: a mechanism not listed here counts as CBC and gets an IV, so a new ECB
    // or stream mechanism has to be added to the list.
    const bool cbc = mech != CKM_AES_ECB && mech != CKM_DES_ECB && mech != CKM_DES3_ECB &&
                     mech != CKM_RC2_ECB && mech != CKM_RC4;
    return ctest::Mechanism(mech, cbc ? RandomBytes(rng, unit) : Bytes{}, 1 + rng() % 1024);
}

TEST(EngineProperty, PartsEqualOnePieceAndDecryptionInverts) {
    std::mt19937 rng = hctest::SeededRng();
    for (const auto& mc : ctest::TransformingMechanisms()) {
        SCOPED_TRACE(mc.name);
        ctest::KeyHandle h(ctest::KeyGenFor(mc.mechanism), RandomBytes(rng, mc.keyLen));
        const uint32_t unit = ctest::UnitOf(mc.mechanism);
        for (int round = 0; round < 40; ++round) {
            ctest::Mechanism m = MechanismFor(mc.mechanism, rng);
            // Copied before the first call, because the same m then serves all four operations of
            // the round and is compared with this copy at the end.
            const Bytes callerParam = m.parameter;
            std::size_t len = 1 + rng() % 200;
            // Without padding the input must be whole units, so the length is rounded up: 17 with
            // a unit of 16 becomes 32, and 32 stays 32.
            if (!ctest::IsPadded(mc.mechanism)) len = (len + unit - 1) / unit * unit;
            const Bytes plain = RandomBytes(rng, len);
            CSP_RV rv;
            const Bytes once = ctest::EncryptOnce(h.get(), m, plain, &rv);
            ASSERT_EQ(rv, CKR_OK);
            // Padding adds between one byte and a full unit, so an aligned input grows as well:
            // with a unit of 16, both 16 and 17 bytes give 32.
            const std::size_t want = ctest::IsPadded(mc.mechanism) ? (len / unit + 1) * unit : len;
            ASSERT_EQ(once.size(), want);
            EXPECT_EQ(ctest::EncryptInParts(h.get(), m, plain, RandomSplits(rng, len), &rv), once);
            EXPECT_EQ(rv, CKR_OK);
            EXPECT_EQ(ctest::DecryptOnce(h.get(), m, once, &rv), plain);
            EXPECT_EQ(rv, CKR_OK);
            // The splits cover the ciphertext length, which for padded mechanisms is larger than
            // len.
            EXPECT_EQ(ctest::DecryptInParts(h.get(), m, once, RandomSplits(rng, once.size()), &rv),
                      plain);
            EXPECT_EQ(rv, CKR_OK);
            EXPECT_EQ(m.parameter, callerParam) << "the caller's parameter was written";
        }
    }
}

// Output buffer equal to the input buffer, with bytes held back between calls.
TEST(EngineProperty, InPlaceBuffers) {
    std::mt19937 rng = hctest::SeededRng();
    for (const auto& mc : ctest::TransformingMechanisms()) {
        SCOPED_TRACE(mc.name);
        ctest::KeyHandle h(ctest::KeyGenFor(mc.mechanism), RandomBytes(rng, mc.keyLen));
        ctest::Mechanism m = MechanismFor(mc.mechanism, rng);
        const uint32_t unit = ctest::UnitOf(mc.mechanism);
        // Twelve whole units suit padded and unpadded mechanisms alike. The expected result is
        // computed from separate buffers before anything runs in place.
        const Bytes plain = RandomBytes(rng, 12 * unit);
        const Bytes want = ctest::EncryptOnce(h.get(), m, plain);
        Bytes buf = plain;
        buf.resize(want.size() + unit);
        // Single part in place.
        ASSERT_EQ(Ex_EncryptInit(m.get(), h.get()), CKR_OK);
        uint32_t len = static_cast<uint32_t>(buf.size());
        // The input length is given as 12 units and not as buf.size(), since the buffer also holds
        // spare room for the output.
        ASSERT_EQ(Ex_Encrypt(h.get(), buf.data(), 12 * unit, buf.data(), &len), CKR_OK);
        EXPECT_EQ(Bytes(buf.begin(), buf.begin() + len), want);
        // Updates in place: each part is written back over itself.
        Bytes stream = plain, got;
        ASSERT_EQ(Ex_EncryptInit(m.get(), h.get()), CKR_OK);
        std::size_t at = 0;
        // The parts add up to 8 units, leaving 4 for the last update. With a unit of 16 they are
        // 3, 33, 16 and 76 bytes, so the second, third and fourth start inside a block and the
        // last update starts on a block boundary.
        for (std::size_t part : {std::size_t(3), std::size_t(2 * unit + 1), std::size_t(unit),
                                 std::size_t(5 * unit - 4)}) {
            Bytes piece(stream.begin() + at, stream.begin() + at + part);
            // An update can return more than it was given, because bytes held back earlier come
            // out with it: with a unit of 16, the 76-byte part can complete 80 bytes. The extra
            // two units leave room for that.
            piece.resize(part + 2 * unit);
            len = static_cast<uint32_t>(piece.size());
            ASSERT_EQ(Ex_EncryptUpdate(h.get(), piece.data(), static_cast<uint32_t>(part),
                                       piece.data(), &len),
                      CKR_OK);
            got.insert(got.end(), piece.begin(), piece.begin() + len);
            at += part;
        }
        Bytes rest(stream.begin() + at, stream.end());
        rest.resize(rest.size() + 2 * unit);
        len = static_cast<uint32_t>(rest.size());
        // The input length comes from stream, because rest has already been enlarged by the output
        // room.
        ASSERT_EQ(Ex_EncryptUpdate(h.get(), rest.data(), static_cast<uint32_t>(stream.size() - at),
                                   rest.data(), &len),
                  CKR_OK);
        got.insert(got.end(), rest.begin(), rest.begin() + len);
        uint8_t last[32];
        len = sizeof last;
        ASSERT_EQ(Ex_EncryptFinal(h.get(), last, &len), CKR_OK);
        got.insert(got.end(), last, last + len);
        EXPECT_EQ(got, want);
    }
}

// Output that overlaps the input at an offset (a caller shifting data in one
// buffer) gives the same bytes as separate buffers.
TEST(EngineProperty, ShiftedOverlappingBuffers) {
    std::mt19937 rng = hctest::SeededRng();
    for (const auto& mc : ctest::TransformingMechanisms()) {
        SCOPED_TRACE(mc.name);
        ctest::KeyHandle h(ctest::KeyGenFor(mc.mechanism), RandomBytes(rng, mc.keyLen));
        ctest::Mechanism m = MechanismFor(mc.mechanism, rng);
        const uint32_t unit = ctest::UnitOf(mc.mechanism);
        const uint32_t len = 6 * unit;
        const Bytes plain = RandomBytes(rng, len);
        const Bytes want = ctest::EncryptOnce(h.get(), m, plain);
        // A positive shift puts output over input that is still to be read. With shift 3 and a
        // unit of 16, the first output block covers offsets 23 to 38 while the second input block
        // starts at 36. A negative shift writes behind the read position.
        for (int shift : {-5, -1, 3, 9}) {
            SCOPED_TRACE(shift);
            Bytes buf(len + 64, 0);
            // Starting the input at 20 keeps the output offset positive for the negative shifts:
            // -5 gives 15, and 9 gives 29.
            const std::size_t inAt = 20, outAt = static_cast<std::size_t>(20 + shift);
            std::copy(plain.begin(), plain.end(), buf.begin() + inAt);
            ASSERT_EQ(Ex_EncryptInit(m.get(), h.get()), CKR_OK);
            uint32_t outLen = 40 + len;
            ASSERT_EQ(Ex_Encrypt(h.get(), buf.data() + inAt, len, buf.data() + outAt, &outLen),
                      CKR_OK);
            EXPECT_EQ(Bytes(buf.begin() + outAt, buf.begin() + outAt + outLen), want);
            // Updates: a first part held back, then the rest shifted in place.
            std::fill(buf.begin(), buf.end(), 0);
            // The plaintext has to be put back, since the single-part run wrote its output over
            // it.
            std::copy(plain.begin(), plain.end(), buf.begin() + inAt);
            ASSERT_EQ(Ex_EncryptInit(m.get(), h.get()), CKR_OK);
            Bytes got(len + 32);
            uint32_t first = static_cast<uint32_t>(got.size());
            // One byte short of a unit, for example 15 of 16, so the next update starts with an
            // incomplete block. A unit of 1 would give an empty head, hence the 1.
            const uint32_t head = unit > 1 ? unit - 1 : 1;
            // This output goes to got and not to buf, so the rest of the input in buf is still
            // intact for the second update.
            ASSERT_EQ(Ex_EncryptUpdate(h.get(), buf.data() + inAt, head, got.data(), &first),
                      CKR_OK);
            uint32_t second = 40 + len;
            ASSERT_EQ(Ex_EncryptUpdate(h.get(), buf.data() + inAt + head, len - head,
                                       buf.data() + outAt + head, &second),
                      CKR_OK);
            // The second update reports its own output length, which can exceed len - head when it
            // also releases the head, so the pieces are joined by the returned lengths.
            std::copy(buf.begin() + outAt + head, buf.begin() + outAt + head + second,
                      got.begin() + first);
            uint32_t last = 32;
            ASSERT_EQ(Ex_EncryptFinal(h.get(), got.data() + first + second, &last), CKR_OK);
            got.resize(first + second + last);
            EXPECT_EQ(got, want);
        }
    }
}

// OpenSSL's EVP interface as the independent reference.
class OpenSslReference : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // In OpenSSL 3, RC4 and single DES live in the legacy provider. Loading a provider
        // explicitly turns off the automatic fallback to the default one, so that is loaded as
        // well for AES and triple DES.
        legacy_ = OSSL_PROVIDER_load(nullptr, "legacy");
        default_ = OSSL_PROVIDER_load(nullptr, "default");
    }
    static void TearDownTestSuite() {
        if (legacy_ != nullptr) OSSL_PROVIDER_unload(legacy_);
        if (default_ != nullptr) OSSL_PROVIDER_unload(default_);
    }
    // Runs the whole input through one EVP operation and returns exactly the bytes produced. An
    // empty iv is passed as null, and an unknown cipher name records a failure and returns empty
    // bytes.
    static Bytes Evp(const char* name, const Bytes& key, const Bytes& iv, bool pad, const Bytes& in,
                     bool encrypt = true) {
        EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
        EXPECT_NE(cipher, nullptr) << name;
        if (cipher == nullptr) return {};
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        // The cipher is set first without a key, so that the key length can be changed before key
        // bytes are read. RC4 defaults to 16 bytes, and the 5-byte case depends on this order.
        EXPECT_EQ(EVP_CipherInit_ex(ctx, cipher, nullptr, nullptr, nullptr, encrypt ? 1 : 0), 1);
        EXPECT_EQ(EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(key.size())), 1);
        EXPECT_EQ(EVP_CipherInit_ex(ctx, nullptr, nullptr, key.data(),
                                    iv.empty() ? nullptr : iv.data(), encrypt ? 1 : 0),
                  1);
        // EVP pads block ciphers by default, which would add a block to the results of the
        // unpadded mechanisms.
        EVP_CIPHER_CTX_set_padding(ctx, pad ? 1 : 0);
        Bytes out(in.size() + 32);
        int n = 0, m = 0;
        EXPECT_EQ(EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())), 1);
        EXPECT_EQ(EVP_CipherFinal_ex(ctx, out.data() + n, &m), 1);
        out.resize(n + m);
        EVP_CIPHER_CTX_free(ctx);
        EVP_CIPHER_free(cipher);
        return out;
    }
    static OSSL_PROVIDER* legacy_;
    static OSSL_PROVIDER* default_;
};
OSSL_PROVIDER* OpenSslReference::legacy_ = nullptr;
OSSL_PROVIDER* OpenSslReference::default_ = nullptr;

TEST_F(OpenSslReference, AgreesWithEvp) {
    struct EvpCase {
        uint32_t mechanism;
        const char* evpName;
        uint32_t keyLen;
    };
    const EvpCase cases[] = {
        {CKM_AES_ECB, "AES-128-ECB", 16},
        {CKM_AES_CBC, "AES-192-CBC", 24},
        {CKM_AES_CBC_PAD, "AES-256-CBC", 32},
        {CKM_AES_CBC_PAD, "AES-128-CBC", 16},
        {CKM_DES_ECB, "DES-ECB", 8},
        {CKM_DES_CBC, "DES-CBC", 8},
        {CKM_DES_CBC_PAD, "DES-CBC", 8},
        {CKM_DES3_ECB, "DES-EDE3-ECB", 24},
        {CKM_DES3_CBC, "DES-EDE3-CBC", 24},
        {CKM_DES3_CBC_PAD, "DES-EDE3-CBC", 24},
        {CKM_RC4, "RC4", 16},
        {CKM_RC4, "RC4", 5},
    };
    std::mt19937 rng = hctest::SeededRng();
    for (const EvpCase& c : cases) {
        SCOPED_TRACE(c.evpName);
        const Bytes key = RandomBytes(rng, c.keyLen);
        ctest::KeyHandle h(ctest::KeyGenFor(c.mechanism), key);
        const uint32_t unit = ctest::UnitOf(c.mechanism);
        for (std::size_t len :
             {std::size_t(unit), std::size_t(3 * unit), std::size_t(64 * unit + 5)}) {
            // Rounded down here: with a unit of 16, the longest input of 1029 bytes becomes 1024
            // when there is no padding.
            if (!ctest::IsPadded(c.mechanism)) len = len / unit * unit;
            ctest::Mechanism m = MechanismFor(c.mechanism, rng);
            const Bytes plain = RandomBytes(rng, len);
            const Bytes ours = ctest::EncryptOnce(h.get(), m, plain);
            // The parameter can serve directly as the EVP IV because none of these cases is RC2,
            // whose CBC parameter has a 4-byte word ahead of the IV.
            const Bytes theirs =
                Evp(c.evpName, key, m.parameter, ctest::IsPadded(c.mechanism), plain);
            EXPECT_EQ(hctest::ToHex(ours), hctest::ToHex(theirs)) << len;
            // Decrypting the reference's ciphertext checks decryption independently of this
            // engine's own encryption.
            EXPECT_EQ(ctest::DecryptOnce(h.get(), m, theirs), plain);
        }
    }
}

// K1 || K2 || K1 in the triple-DES class is two-key triple DES.
TEST_F(OpenSslReference, TwoKeyTripleDes) {
    std::mt19937 rng = hctest::SeededRng();
    const Bytes k1 = RandomBytes(rng, 8), k2 = RandomBytes(rng, 8);
    Bytes k121 = k1;
    k121.insert(k121.end(), k2.begin(), k2.end());
    // Copied between the two appends, so k12 holds the 16 bytes K1 || K2 that DES-EDE-ECB takes,
    // while k121 goes on to 24.
    Bytes k12 = k121;
    k121.insert(k121.end(), k1.begin(), k1.end());
    ctest::KeyHandle h(CKM_DES3_KEY_GEN, k121);
    const Bytes plain = RandomBytes(rng, 64);
    EXPECT_EQ(ctest::EncryptOnce(h.get(), ctest::Mechanism(CKM_DES3_ECB), plain),
              Evp("DES-EDE-ECB", k12, {}, false, plain));
}

}  // namespace
