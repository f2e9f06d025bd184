// SPDX-License-Identifier: Apache-2.0
// The state rules of the engine, table-driven: every probe call is run after
// a prefix of calls; "unchanged" means that finishing the operation after the
// probe gives exactly what finishing it without the probe gives.
#include <gtest/gtest.h>

#include <cstdio>

#include "cipher_test_util.h"
#include "core/context.h"
#include "stub_key.h"

namespace {

using ctest::Bytes;

// Each kind stands for one engine call; Runner::Run picks its encrypting or decrypting form from
// the runner's direction, so the same step list can describe either. kBadInit is a start with a
// parameter length of 3, which the two mechanisms it is used with, CKM_AES_CBC_PAD and
// CKM_DES3_CBC, refuse. kOnce is the single-part call.
enum class Kind { kInit, kBadInit, kUpdate, kFinal, kOnce };
// kNull passes a null output pointer with a length of 256, which makes the call a length query.
// kSmall announces the step's capacity, but the buffer behind it still holds 256 bytes.
enum class Out { kBuffer, kNull, kSmall };

// One call of a sequence. The defaults let a start be written with its kind alone and leave n at 0
// for a final call; Runner::Run relies on that when it adds n to its stream position.
struct Step {
    Kind kind;
    uint32_t n = 0;  // input bytes of kUpdate / kOnce
    Out out = Out::kBuffer;
    uint32_t capacity = 0;  // for Out::kSmall
};

Step Init() { return {Kind::kInit}; }
Step BadInit() { return {Kind::kBadInit}; }
Step Update(uint32_t n, Out out = Out::kBuffer, uint32_t cap = 0) {
    return {Kind::kUpdate, n, out, cap};
}
Step Final(Out out = Out::kBuffer, uint32_t cap = 0) { return {Kind::kFinal, 0, out, cap}; }
Step Once(uint32_t n, Out out = Out::kBuffer, uint32_t cap = 0) {
    return {Kind::kOnce, n, out, cap};
}

// What the probe must leave behind. kUnchanged cases are completed with the finish steps and
// compared with a reference run. kEnded means that a following final call finds no operation,
// which also covers the cases where none was ever started.
enum class After { kUnchanged, kEnded };

// One row of the table: the before steps must all succeed, the probe is judged by rv and len, and
// after decides whether finish is run.
struct StateCase {
    const char* name;
    uint32_t mechanism;
    bool decrypt;
    std::vector<Step> before;
    Step probe;
    CSP_RV rv;
    // Runner::Run offers 256 unless the step is kSmall, so 256 here says that the failing call
    // left the variable alone, while 0 on a failure says that the call wrote it. An unpadded ECB
    // encryption shows both: the single part of 15 bytes gives 0, the final call with 10 bytes
    // pending gives 256. The value is not checked for start probes.
    uint32_t len;  // the length variable after the probe
    After after;
    std::vector<Step> finish;  // completes the operation (unchanged cases)
};

// Runs steps on one handle, feeding the next bytes of `stream` to every input.
class Runner {
  public:
    // Takes its own copy of the stream, so two runners built from the same bytes feed identical
    // input and their outputs can be compared.
    Runner(CSP_HANDLE h, uint32_t mech, bool decrypt, Bytes stream)
        : h_(h), mech_(mech), decrypt_(decrypt), stream_(std::move(stream)) {}

    // Performs one step and returns the engine's code without judging it, so that refused probes
    // pass through here as well. The length variable goes to pLen after the call, whatever the
    // code was.
    CSP_RV Run(const Step& s, uint32_t* pLen = nullptr) {
        // The IV is the same for every start, which makes a restarted operation and a reference
        // run comparable byte by byte.
        const Bytes iv(ctest::UnitOf(mech_), 0x24);
        // Only mechanisms with a unit above 1 that are neither ECB nor CKM_DES_OFB64 get the IV;
        // the others start with an empty parameter. A new mechanism in the table that takes no IV
        // has to be excluded here too.
        ctest::Mechanism m(mech_, ctest::UnitOf(mech_) > 1 && mech_ != CKM_AES_ECB &&
                                          mech_ != CKM_DES_ECB && mech_ != CKM_DES3_ECB &&
                                          mech_ != CKM_DES_OFB64
                                      ? iv
                                      : Bytes{});
        // Start calls have no length variable, so they report 0.
        uint32_t len = 0;
        CSP_RV rv = CKR_OK;
        switch (s.kind) {
            case Kind::kInit:
                rv = decrypt_ ? Ex_DecryptInit(m.get(), h_) : Ex_EncryptInit(m.get(), h_);
                break;
            // The braces are required: without them the later case labels would jump past the
            // initialisation of bad, which C++ does not allow.
            case Kind::kBadInit: {
                // The mechanism and the pointer are those of a good start and only the length is
                // wrong, so the refusal can come from nothing else. AES answers
                // CKR_MECHANISM_INVALID to this, 3DES CKR_MECHANISM_PARAM_INVALID.
                CSP_CK_MECHANISM bad{mech_, m.record.pParameter, 3};
                rv = decrypt_ ? Ex_DecryptInit(&bad, h_) : Ex_EncryptInit(&bad, h_);
                break;
            }
            case Kind::kUpdate:
            case Kind::kOnce:
            case Kind::kFinal: {
                Bytes out(256);
                // A null output also announces 256, so the length a query returns is written by
                // the engine and is not bounded by a small capacity.
                len = s.out == Out::kSmall ? s.capacity : 256;
                uint8_t* o = s.out == Out::kNull ? nullptr : out.data();
                // There is no bounds check: the input sizes of all steps of a runner, together
                // with the probe, must stay within the 96 bytes that the table supplies.
                const uint8_t* in = stream_.data() + pos_;
                if (s.kind == Kind::kFinal)
                    rv = decrypt_ ? Ex_DecryptFinal(h_, o, &len) : Ex_EncryptFinal(h_, o, &len);
                else if (s.kind == Kind::kUpdate)
                    rv = decrypt_ ? Ex_DecryptUpdate(h_, in, s.n, o, &len)
                                  : Ex_EncryptUpdate(h_, in, s.n, o, &len);
                else
                    rv = decrypt_ ? Ex_Decrypt(h_, in, s.n, o, &len)
                                  : Ex_Encrypt(h_, in, s.n, o, &len);
                // A length query returns CKR_OK but takes no input, and a refused call takes none
                // either. Moving on in those cases would feed the finish steps the wrong bytes: in
                // "update too small" the probe offers bytes 10 to 39, and the Update(30) that
                // follows must offer the same ones again.
                if (rv == CKR_OK && o != nullptr) {
                    pos_ += s.n;  // the part was taken
                    output_.insert(output_.end(), out.begin(), out.begin() + len);
                }
                break;
            }
        }
        if (pLen != nullptr) *pLen = len;
        return rv;
    }

    const Bytes& Output() const { return output_; }

  private:
    CSP_HANDLE h_;
    uint32_t mech_;
    bool decrypt_;
    Bytes stream_;
    // Starts do not reset this, so after a restart the input goes on where the previous operation
    // stopped.
    std::size_t pos_ = 0;
    Bytes output_;
};

// The lengths follow from the block arithmetic. With AES padding, an update answers pending plus
// new bytes rounded down to whole blocks: 10 + 30 = 40 gives 32. A single part always gains a pad:
// 15 bytes give 16, 16 bytes give 32. It also ignores what updates left pending: after Update(40)
// 8 bytes wait, yet Once(15) gives 16, where 8 + 15 = 23 bytes would need 32.
const std::vector<StateCase>& Cases() {
    static const std::vector<StateCase> kCases = {
        // Encryption with padding.
        {"update answers whole blocks only",
         CKM_AES_CBC_PAD,
         false,
         {Init(), Update(10)},
         Update(6),
         CKR_OK,
         16,
         After::kUnchanged,
         {Final()}},
        {"update of 10 answers 0",
         CKM_AES_CBC_PAD,
         false,
         {Init()},
         Update(10),
         CKR_OK,
         0,
         After::kUnchanged,
         {Update(6), Final()}},
        {"update length query keeps nothing",
         CKM_AES_CBC_PAD,
         false,
         {Init(), Update(10)},
         Update(30, Out::kNull),
         CKR_OK,
         32,
         After::kUnchanged,
         {Update(30), Final()}},
        {"update too small",
         CKM_AES_CBC_PAD,
         false,
         {Init(), Update(10)},
         Update(30, Out::kSmall, 31),
         CKR_BUFFER_TOO_SMALL,
         32,
         After::kUnchanged,
         {Update(30), Final()}},
        {"final length query",
         CKM_AES_CBC_PAD,
         false,
         {Init(), Update(20)},
         Final(Out::kNull),
         CKR_OK,
         16,
         After::kUnchanged,
         {Final()}},
        {"final too small",
         CKM_AES_CBC_PAD,
         false,
         {Init(), Update(20)},
         Final(Out::kSmall, 15),
         CKR_BUFFER_TOO_SMALL,
         16,
         After::kUnchanged,
         {Final()}},
        {"final without update gives one block",
         CKM_AES_CBC_PAD,
         false,
         {Init()},
         Final(),
         CKR_OK,
         16,
         After::kEnded,
         {}},
        {"single part of 16 gives 32",
         CKM_AES_CBC_PAD,
         false,
         {Init()},
         Once(16),
         CKR_OK,
         32,
         After::kEnded,
         {}},
        {"single part of 15 gives 16",
         CKM_AES_CBC_PAD,
         false,
         {Init()},
         Once(15),
         CKR_OK,
         16,
         After::kEnded,
         {}},
        {"single part after updates ends it",
         CKM_AES_CBC_PAD,
         false,
         {Init(), Update(40)},
         Once(15),
         CKR_OK,
         16,
         After::kEnded,
         {}},
        {"single part query",
         CKM_AES_CBC_PAD,
         false,
         {Init(), Update(5)},
         Once(15, Out::kNull),
         CKR_OK,
         16,
         After::kUnchanged,
         {Final()}},
        {"single part too small",
         CKM_AES_CBC_PAD,
         false,
         {Init()},
         Once(15, Out::kSmall, 8),
         CKR_BUFFER_TOO_SMALL,
         16,
         After::kUnchanged,
         {Once(15)}},
        {"single part empty",
         CKM_AES_CBC_PAD,
         false,
         {Init(), Update(3)},
         Once(0),
         CKR_ARGUMENTS_BAD,
         256,
         After::kUnchanged,
         {Final()}},
        {"failed restart keeps the operation",
         CKM_AES_CBC_PAD,
         false,
         {Init(), Update(21)},
         BadInit(),
         CKR_MECHANISM_INVALID,
         0,
         After::kUnchanged,
         {Update(7), Final()}},
        {"restart drops pending",
         CKM_AES_CBC_PAD,
         false,
         {Init(), Update(21)},
         Init(),
         CKR_OK,
         0,
         After::kUnchanged,
         {Final()}},
        // Encryption without padding.
        {"ECB single part of 15",
         CKM_AES_ECB,
         false,
         {Init()},
         Once(15),
         CKR_DATA_LEN_RANGE,
         0,
         After::kUnchanged,
         {Once(16)}},
        {"ECB final with pending",
         CKM_AES_ECB,
         false,
         {Init(), Update(10)},
         Final(),
         CKR_DATA_LEN_RANGE,
         256,
         After::kUnchanged,
         {Update(6), Final()}},
        {"ECB final query",
         CKM_AES_ECB,
         false,
         {Init(), Update(16)},
         Final(Out::kNull),
         CKR_OK,
         0,
         After::kUnchanged,
         {Final()}},
        {"ECB final",
         CKM_AES_ECB,
         false,
         {Init(), Update(16)},
         Final(),
         CKR_OK,
         0,
         After::kEnded,
         {}},
        {"3DES CBC bad IV",
         CKM_DES3_CBC,
         false,
         {Init(), Update(9)},
         BadInit(),
         CKR_MECHANISM_PARAM_INVALID,
         0,
         After::kUnchanged,
         {Update(7), Final()}},
        {"RC4 update",
         CKM_RC4,
         false,
         {Init(), Update(1)},
         Update(2),
         CKR_OK,
         2,
         After::kUnchanged,
         {Update(9), Final()}},
        {"RC4 final", CKM_RC4, false, {Init(), Update(5)}, Final(), CKR_OK, 0, After::kEnded, {}},
        {"RC4 single part too small keeps the stream",
         CKM_RC4,
         true,
         {Init()},
         Once(9, Out::kSmall, 4),
         CKR_BUFFER_TOO_SMALL,
         9,
         After::kUnchanged,
         {Once(9)}},
        {"DES OFB starts but does not transform",
         CKM_DES_OFB64,
         false,
         {Init()},
         Once(8),
         CKR_MECHANISM_INVALID,
         256,
         After::kUnchanged,
         {Final()}},
        {"DES OFB update",
         CKM_DES_OFB64,
         false,
         {Init()},
         Update(8),
         CKR_MECHANISM_INVALID,
         256,
         After::kUnchanged,
         {Final()}},
        // Decryption with padding.
        {"first update of one block answers 0",
         CKM_DES_CBC_PAD,
         true,
         {Init()},
         Update(8),
         CKR_OK,
         0,
         After::kUnchanged,
         {Update(16), Final()}},
        {"first update of two blocks answers 8",
         CKM_DES_CBC_PAD,
         true,
         {Init()},
         Update(16),
         CKR_OK,
         8,
         After::kUnchanged,
         {Update(8), Final()}},
        {"final with nothing pending",
         CKM_DES_CBC_PAD,
         true,
         {Init()},
         Final(),
         CKR_DATA_LEN_RANGE,
         0,
         After::kUnchanged,
         {Update(24), Final()}},
        {"final with a partial block",
         CKM_DES_CBC_PAD,
         true,
         {Init(), Update(13)},
         Final(),
         CKR_DATA_LEN_RANGE,
         0,
         After::kUnchanged,
         {Update(11), Final()}},
        {"final query answers the unit",
         CKM_DES_CBC_PAD,
         true,
         {Init(), Update(24)},
         Final(Out::kNull),
         CKR_OK,
         8,
         After::kUnchanged,
         {Final()}},
        {"single part query answers the input",
         CKM_DES_CBC_PAD,
         true,
         {Init()},
         Once(24, Out::kNull),
         CKR_OK,
         24,
         After::kUnchanged,
         {Once(24)}},
        {"single part too small gives the plaintext length",
         CKM_DES_CBC_PAD,
         true,
         {Init()},
         Once(24, Out::kSmall, 3),
         CKR_BUFFER_TOO_SMALL,
         20,
         After::kUnchanged,
         {Once(24)}},
        {"single part of a partial block",
         CKM_DES_CBC_PAD,
         true,
         {Init()},
         Once(7),
         CKR_DATA_LEN_RANGE,
         0,
         After::kUnchanged,
         {Once(24)}},
        {"single part", CKM_DES_CBC_PAD, true, {Init()}, Once(24), CKR_OK, 20, After::kEnded, {}},
        {"final",
         CKM_DES_CBC_PAD,
         true,
         {Init(), Update(24)},
         Final(),
         CKR_OK,
         4,
         After::kEnded,
         {}},
        // Decryption without padding.
        {"unpadded final with pending",
         CKM_DES_CBC,
         true,
         {Init(), Update(5)},
         Final(),
         CKR_ENCRYPTED_DATA_LEN_RANGE,
         256,
         After::kUnchanged,
         {Update(19), Final()}},
        {"unpadded final query",
         CKM_DES_CBC,
         true,
         {Init(), Update(8)},
         Final(Out::kNull),
         CKR_OK,
         0,
         After::kUnchanged,
         {Final()}},
        // Not running.
        {"update before init",
         CKM_AES_CBC,
         false,
         {},
         Update(16),
         CKR_OPERATION_NOT_INITIALIZED,
         256,
         After::kEnded,
         {}},
        {"final before init",
         CKM_AES_CBC,
         true,
         {},
         Final(),
         CKR_OPERATION_NOT_INITIALIZED,
         256,
         After::kEnded,
         {}},
        {"single part before init checks arguments first",
         CKM_AES_CBC,
         false,
         {},
         Once(0),
         CKR_ARGUMENTS_BAD,
         256,
         After::kEnded,
         {}},
        {"single part before init",
         CKM_AES_CBC,
         true,
         {},
         Once(16),
         CKR_OPERATION_NOT_INITIALIZED,
         256,
         After::kEnded,
         {}},
    };
    return kCases;
}

// Each row runs on a fresh key handle: prefix, probe, then either the proof that the operation is
// over or the finish steps and a second run for comparison. The second run reuses the handle,
// since its own start sets up a new operation.
TEST(EngineState, Table) {
    const Bytes key = hctest::PseudoRandom(24, 11);
    for (const StateCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Every key is a prefix of the same 24 bytes: 24 for 3DES, 8 for DES, and 16 for AES and
        // RC4.
        const uint32_t keyLen = ctest::KeyGenFor(c.mechanism) == CKM_DES3_KEY_GEN  ? 24
                                : ctest::KeyGenFor(c.mechanism) == CKM_DES_KEY_GEN ? 8
                                                                                   : 16;
        ctest::KeyHandle h(ctest::KeyGenFor(c.mechanism), Bytes(key.begin(), key.begin() + keyLen));
        // Decryption cases read a valid ciphertext of 20 plaintext bytes (24 with
        // padding) and then more blocks.
        Bytes stream = hctest::PseudoRandom(96, 12);
        // Only padded decryption needs a real ciphertext, because its last block must carry a
        // valid pad. The unpadded mechanisms decrypt arbitrary bytes, so they keep the random
        // stream.
        if (c.decrypt && ctest::IsPadded(c.mechanism)) {
            ctest::KeyHandle same(ctest::KeyGenFor(c.mechanism),
                                  Bytes(key.begin(), key.begin() + keyLen));
            // The ciphertext is made on a second handle with the same key, so the handle under
            // test enters the row without any operation having run on it.
            Runner enc(same.get(), c.mechanism, false, stream);
            ASSERT_EQ(enc.Run(Init()), CKR_OK);
            ASSERT_EQ(enc.Run(Once(20)), CKR_OK);
            // For DES, 20 plaintext bytes and 4 pad bytes make 24 bytes of ciphertext. Padded
            // decryption holds back the last whole block, so Update(24) gives 16 bytes and the
            // final call the remaining 4. A single-part query answers the bound 24, while a buffer
            // that is too small is told the exact 20.
            stream = enc.Output();
            // The zeros only keep the stream at 96 bytes; a padded row that is to finish well must
            // consume exactly the first 24.
            stream.resize(96, 0);
        }
        // ASSERT_EQ needs a function returning void, which this lambda is. A failing step leaves
        // the lambda, not the test body.
        auto run_all = [&](Runner& r, const std::vector<Step>& steps) {
            for (const Step& s : steps) ASSERT_EQ(r.Run(s), CKR_OK);
        };
        Runner probe(h.get(), c.mechanism, c.decrypt, stream);
        run_all(probe, c.before);
        uint32_t len = 0;
        EXPECT_EQ(probe.Run(c.probe, &len), c.rv);
        // A start has no length to compare, so len in those rows is only a placeholder.
        if (c.probe.kind != Kind::kInit && c.probe.kind != Kind::kBadInit) {
            EXPECT_EQ(len, c.len);
        }
        // Nothing is left to finish here, so the final call is enough and the reference run is
        // skipped.
        if (c.after == After::kEnded) {
            EXPECT_EQ(probe.Run(Final()), CKR_OPERATION_NOT_INITIALIZED);
            continue;
        }
        run_all(probe, c.finish);
        EXPECT_EQ(probe.Run(Final()), CKR_OPERATION_NOT_INITIALIZED) << "finish did not end it";
        // The reference: the same calls without the probe (a successful
        // restart is a fresh operation with nothing before it).
        // A successful update is an ordinary step of the operation.
        Runner reference(h.get(), c.mechanism, c.decrypt, stream);
        // A successful restart discards the prefix, so the reference begins with a bare start. In
        // "restart drops pending" the 5 bytes left over from Update(21) must not show up in the
        // final block.
        const bool restart = c.probe.kind == Kind::kInit;
        run_all(reference, restart ? std::vector<Step>{Init()} : c.before);
        // The probe's input was consumed, so the reference has to take it too. In "update of 10
        // answers 0" the finishing Update(6) reads bytes 10 to 15; without this step the reference
        // would read bytes 0 to 5.
        if (c.probe.kind == Kind::kUpdate && c.rv == CKR_OK && c.probe.out == Out::kBuffer)
            run_all(reference, {c.probe});
        run_all(reference, c.finish);
        if (restart) {
            // The probe's run consumed the prefix before restarting; compare the tail only.
            const Bytes& got = probe.Output();
            const Bytes& want = reference.Output();
            // Guards the iterator arithmetic below. In the restart row the probe run gave 16 bytes
            // before the restart and 16 after it, and the reference gave 16, so the last 16 are
            // compared.
            ASSERT_GE(got.size(), want.size());
            EXPECT_EQ(hctest::ToHex(Bytes(got.end() - want.size(), got.end())),
                      hctest::ToHex(want));
        } else {
            EXPECT_EQ(hctest::ToHex(probe.Output()), hctest::ToHex(reference.Output()));
        }
    }
}

// Null pointers that the calls do not answer otherwise change nothing.
TEST(EngineState, NullPointers) {
    ctest::KeyHandle h(CKM_AES_KEY_GEN);
    ctest::Mechanism m(CKM_AES_CBC_PAD, Bytes(16, 1));
    EXPECT_EQ(Ex_EncryptInit(nullptr, h.get()), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Ex_DecryptInit(nullptr, h.get()), CKR_ARGUMENTS_BAD);
    ASSERT_EQ(Ex_EncryptInit(m.get(), h.get()), CKR_OK);
    uint8_t in[32] = {0}, out[64];
    uint32_t len = sizeof out;
    // One operation stays open through all these refusals. Even the refused single-part calls do
    // not end it, since the empty update and the final call below still succeed.
    EXPECT_EQ(Ex_EncryptUpdate(h.get(), in, 10, out, nullptr), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Ex_EncryptUpdate(h.get(), nullptr, 10, out, &len), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Ex_Encrypt(h.get(), in, 10, out, nullptr), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Ex_EncryptFinal(h.get(), out, nullptr), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Ex_Encrypt(h.get(), nullptr, 10, out, &len), CKR_ARGUMENTS_BAD);
    // A null input is accepted only together with a count of 0; the same pointer with a count of
    // 10 was refused just above.
    EXPECT_EQ(Ex_EncryptUpdate(h.get(), nullptr, 0, out, &len), CKR_OK);  // an empty part
    EXPECT_EQ(len, 0u);
    len = sizeof out;
    EXPECT_EQ(Ex_EncryptFinal(h.get(), out, &len), CKR_OK);
    // An empty message still gets a full pad block.
    EXPECT_EQ(len, 16u);
    ASSERT_EQ(Ex_DecryptInit(m.get(), h.get()), CKR_OK);
    EXPECT_EQ(Ex_DecryptUpdate(h.get(), in, 16, out, nullptr), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Ex_Decrypt(h.get(), in, 16, out, nullptr), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(Ex_DecryptFinal(h.get(), out, nullptr), CKR_ARGUMENTS_BAD);
}

// A mechanism record that announces parameter bytes without a pointer: the
// ciphers that need a parameter refuse it as missing; for the others the
// record cannot be copied and the start fails with CKR_ARGUMENTS_BAD.  The
// check comes before the key object is keyed, so an operation that ran goes
// on unchanged.
TEST(EngineState, ParameterLengthWithoutPointer) {
    ctest::KeyHandle aes(CKM_AES_KEY_GEN), des3(CKM_DES3_KEY_GEN);
    CSP_CK_MECHANISM cbc{CKM_AES_CBC, nullptr, 16};
    EXPECT_EQ(Ex_EncryptInit(&cbc, aes.get()), CKR_MECHANISM_INVALID);
    CSP_CK_MECHANISM des3cbc{CKM_DES3_CBC, nullptr, 8};
    EXPECT_EQ(Ex_DecryptInit(&des3cbc, des3.get()), CKR_MECHANISM_PARAM_INVALID);
    ctest::Mechanism ecb(CKM_AES_ECB);
    ASSERT_EQ(Ex_EncryptInit(ecb.get(), aes.get()), CKR_OK);
    CSP_CK_MECHANISM odd{CKM_AES_ECB, nullptr, 5};
    EXPECT_EQ(Ex_EncryptInit(&odd, aes.get()), CKR_ARGUMENTS_BAD);
    uint8_t out[16];
    uint32_t len = 16;
    // CKR_OK with length 0 is the answer of a running ECB operation with nothing pending; had the
    // refused start ended it, this would be CKR_OPERATION_NOT_INITIALIZED.
    EXPECT_EQ(Ex_EncryptFinal(aes.get(), out, &len), CKR_OK);
    EXPECT_EQ(len, 0u);
}

TEST(EngineState, UnregisteredHandles) {
    int never_issued = 0;
    // Besides 0, the address of a local variable serves as a handle: it points to real memory, but
    // no call ever issued it.
    const CSP_HANDLE bad[] = {0, reinterpret_cast<CSP_HANDLE>(&never_issued)};
    ctest::Mechanism m(CKM_AES_ECB);
    uint8_t buf[16] = {0};
    uint32_t len = 16;
    for (CSP_HANDLE h : bad) {
        EXPECT_EQ(Ex_EncryptInit(m.get(), h), CKR_ARGUMENTS_BAD);
        EXPECT_EQ(Ex_DecryptInit(m.get(), h), CKR_ARGUMENTS_BAD);
        EXPECT_EQ(Ex_Encrypt(h, buf, 16, buf, &len), CKR_ARGUMENTS_BAD);
        EXPECT_EQ(Ex_EncryptUpdate(h, buf, 16, buf, &len), CKR_ARGUMENTS_BAD);
        EXPECT_EQ(Ex_EncryptFinal(h, buf, &len), CKR_ARGUMENTS_BAD);
        EXPECT_EQ(Ex_Decrypt(h, buf, 16, buf, &len), CKR_ARGUMENTS_BAD);
        EXPECT_EQ(Ex_DecryptUpdate(h, buf, 16, buf, &len), CKR_ARGUMENTS_BAD);
        EXPECT_EQ(Ex_DecryptFinal(h, buf, &len), CKR_ARGUMENTS_BAD);
    }
    // A deleted record is refused too, also when deleted mid-operation.
    CSP_HANDLE h = 0;
    CSP_CK_MECHANISM gen{CKM_AES_KEY_GEN, nullptr, 0};
    // The record is made directly with Ex_GenKey because the test itself deletes it while 5 bytes
    // are pending.
    ASSERT_EQ(Ex_GenKey(&gen, &h, 0), CKR_OK);
    ASSERT_EQ(Ex_EncryptInit(m.get(), h), CKR_OK);
    ASSERT_EQ(Ex_EncryptUpdate(h, buf, 5, buf, &len), CKR_OK);
    EXPECT_EQ(Ex_DelKey(h), CKR_OK);
    EXPECT_EQ(Ex_EncryptFinal(h, buf, &len), CKR_ARGUMENTS_BAD);
}

// Padding checks: the last byte gives the pad length, and every pad byte must
// hold it (the full PKCS#7 check; the vectors are in padding_removal_test.cpp).
TEST(EngineState, PadChecks) {
    const Bytes key = hctest::PseudoRandom(16, 21), iv(16, 0x33);
    ctest::KeyHandle h(CKM_AES_KEY_GEN, key);
    // Encrypts without padding, so the test chooses the pad bytes itself; the plaintext must
    // therefore be whole blocks of 16.
    auto ciphertext_of = [&](Bytes plain) {
        return ctest::EncryptOnce(h.get(), ctest::Mechanism(CKM_AES_CBC, iv), plain);
    };
    const ctest::Mechanism pad(CKM_AES_CBC_PAD, iv);
    struct PadCase {
        uint8_t last;
        uint8_t before;
        CSP_RV rv;
        uint32_t plainLen;
    };
    // The pad length must lie in 1 to 16: 0x00 is below and 0x11 = 17 above. 0x02 after 0x02
    // removes two bytes, 32 - 2 = 30, and 0x02 after 0x77 fails on the second pad byte. 0x10
    // claims the whole block, so a 0x00 inside it fails. With 0x01 the byte before is data, so
    // 0xFF is accepted and 31 bytes remain.
    const PadCase cases[] = {
        {0x00, 0x00, CKR_ENCRYPTED_DATA_LEN_RANGE, 0},
        {0x11, 0x11, CKR_ENCRYPTED_DATA_LEN_RANGE, 0},
        {0x02, 0x02, CKR_OK, 30},
        {0x02, 0x77, CKR_ENCRYPTED_DATA_LEN_RANGE, 0},
        {0x10, 0x00, CKR_ENCRYPTED_DATA_LEN_RANGE, 0},
        {0x01, 0xFF, CKR_OK, 31},
    };
    for (const PadCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "last " << int(c.last) << " before " << int(c.before));
        Bytes plain = hctest::PseudoRandom(32, 22);
        plain[31] = c.last;
        plain[30] = c.before;
        const Bytes ct = ciphertext_of(plain);
        CSP_RV rv;
        Bytes once = ctest::DecryptOnce(h.get(), pad, ct, &rv);
        EXPECT_EQ(rv, c.rv);
        // The part sizes do not fall on block boundaries; the verdict and the plaintext must not
        // depend on how the input is cut.
        Bytes parts = ctest::DecryptInParts(h.get(), pad, ct, {5, 20}, &rv);
        EXPECT_EQ(rv, c.rv);
        if (c.rv == CKR_OK) {
            EXPECT_EQ(once, Bytes(plain.begin(), plain.begin() + c.plainLen));
            EXPECT_EQ(parts, once);
        }
    }
    // A bad pad in the final call keeps the decryption running.
    Bytes plain(16, 0);
    const Bytes ct = ciphertext_of(plain);
    Bytes out(32);
    uint32_t len = 32;
    // The temporary copy lives until the end of the full expression, so its pointer is valid
    // throughout the start call.
    ASSERT_EQ(
        Ex_DecryptInit(pad.record.pParameter ? ctest::Mechanism(pad).get() : nullptr, h.get()),
        CKR_OK);
    ASSERT_EQ(Ex_DecryptUpdate(h.get(), ct.data(), 16, out.data(), &len), CKR_OK);
    len = 32;
    EXPECT_EQ(Ex_DecryptFinal(h.get(), out.data(), &len), CKR_ENCRYPTED_DATA_LEN_RANGE);
    // A bad pad leaves the length variable untouched, unlike the final call with too little input,
    // which sets it to 0.
    EXPECT_EQ(len, 32u);
    // The query proves that the decryption is still running. It answers the block size without
    // judging the pad, and starting from 0 shows that the 16 was written by this call.
    len = 0;
    EXPECT_EQ(Ex_DecryptFinal(h.get(), nullptr, &len), CKR_OK);
    EXPECT_EQ(len, 16u);
}

// "abc" and 5 pad bytes fill one DES block. The update holds it back as possibly the last one, so
// all output comes from the final call.
TEST(EngineState, DecryptFinalCapacity) {
    const Bytes key = hctest::PseudoRandom(8, 31), iv(8, 0x44);
    ctest::KeyHandle h(CKM_DES_KEY_GEN, key);
    const ctest::Mechanism m(CKM_DES_CBC_PAD, iv);
    const Bytes plain = hctest::Ascii("abc");
    const Bytes ct = ctest::EncryptOnce(h.get(), m, plain);
    ASSERT_EQ(ct.size(), 8u);
    ctest::Mechanism dm(m);
    ASSERT_EQ(Ex_DecryptInit(dm.get(), h.get()), CKR_OK);
    uint8_t out[8];
    uint32_t len = 8;
    ASSERT_EQ(Ex_DecryptUpdate(h.get(), ct.data(), 8, out, &len), CKR_OK);
    EXPECT_EQ(len, 0u);
    // A capacity of 0 with a real pointer is a buffer that is too small, not a query. The answer
    // is therefore the exact plaintext length 3, where a query would give the unit 8.
    len = 0;
    EXPECT_EQ(Ex_DecryptFinal(h.get(), out, &len), CKR_BUFFER_TOO_SMALL);
    EXPECT_EQ(len, 3u);
    // len still holds the 3 from the refusal, so this retry runs with exactly the capacity that
    // was asked for.
    EXPECT_EQ(Ex_DecryptFinal(h.get(), out, &len), CKR_OK);
    EXPECT_EQ(Bytes(out, out + len), plain);
    EXPECT_EQ(Ex_DecryptFinal(h.get(), out, &len), CKR_OPERATION_NOT_INITIALIZED);
}

// Builds the debug line a successful encryption start must write, from the sizes of the platform
// the test runs on. The double space before "int" is part of the expected text.
std::string SizesLine() {
    // A mechanism record built with unsigned long, whose width differs between platforms: 8 bytes
    // on 64-bit Linux, 4 on 64-bit Windows.
    struct CkMechanism {
        unsigned long mechanism;
        void* pParameter;
        unsigned long ulParameterLen;
    };
    char line[160];
    // The casts are needed because %d takes an int while sizeof yields a size_t.
    std::snprintf(line, sizeof line,
                  "sizeof(CSP_CK_MECHANISM)=%d,sizeof(CK_MECHANISM)=%d;sizeof(unsigned long  "
                  "int)=%d,sizeof(unsigned long)=%d",
                  int(sizeof(CSP_CK_MECHANISM)), int(sizeof(CkMechanism)),
                  int(sizeof(unsigned long int)), int(sizeof(unsigned long)));
#if UINTPTR_MAX == 0xFFFFFFFFu
    // On 32-bit targets the line is also pinned to literal text, since there each of the three
    // fields takes 4 bytes.
    EXPECT_STREQ(line,
                 "sizeof(CSP_CK_MECHANISM)=12,sizeof(CK_MECHANISM)=12;sizeof(unsigned long  "
                 "int)=4,sizeof(unsigned long)=4");
#endif
    return line;
}

TEST(EngineState, EncryptInitDebugLines) {
    ctest::KeyHandle h(CKM_AES_KEY_GEN);
    {
        ctest::DebugCapture capture;
        ctest::Mechanism m(CKM_AES_CBC_PAD, Bytes(16, 0));
        ASSERT_EQ(Ex_EncryptInit(m.get(), h.get()), CKR_OK);
        const std::vector<std::string> want = {"EncryptInit 1", "EncryptInit 2", SizesLine(),
                                               "EncryptInit 3", "EncryptInit 4"};
        EXPECT_EQ(capture.lines, want);
    }
    {
        ctest::DebugCapture capture;
        ctest::Mechanism m(CKM_AES_CBC, Bytes(15, 0));
        ASSERT_EQ(Ex_EncryptInit(m.get(), h.get()), CKR_MECHANISM_INVALID);
        const std::vector<std::string> want = {"EncryptInit 1", "EncryptInit 2"};
        EXPECT_EQ(capture.lines, want);
    }
    {
        ctest::DebugCapture capture;
        // Decryption starts write no debug lines, neither on success nor for a bad handle.
        ctest::Mechanism m(CKM_AES_ECB);
        ASSERT_EQ(Ex_DecryptInit(m.get(), h.get()), CKR_OK);
        ASSERT_EQ(Ex_DecryptInit(m.get(), 0), CKR_ARGUMENTS_BAD);
        EXPECT_TRUE(capture.lines.empty());
    }
}

// A record without the key object that a mechanism needs refuses the start.
TEST(EngineState, MissingKeyObject) {
    CContextObj* record = CreateContext();  // as a digest record: no key object
    ASSERT_NE(record, nullptr);
    const CSP_HANDLE bare = hc::HandleOf(record);
    ctest::Mechanism m(CKM_AES_ECB);
    EXPECT_EQ(Ex_EncryptInit(m.get(), bare), CKR_KEY_TYPE_INCONSISTENT);
    EXPECT_EQ(Ex_DecryptInit(m.get(), bare), CKR_KEY_TYPE_INCONSISTENT);
    // The refusals must not have half-started anything: no operation flag is set and no key object
    // has become current.
    EXPECT_EQ(record->ulFlags, 0u);
    EXPECT_EQ(record->pCurrentKey, nullptr);
    Ex_DelKey(bare);

    // An RSA mechanism on a secret-key handle: refused, and the running AES
    // encryption goes on unchanged.
    const Bytes key = hctest::PseudoRandom(16, 41), data = hctest::PseudoRandom(32, 42);
    ctest::KeyHandle h(CKM_AES_KEY_GEN, key);
    const Bytes want = ctest::EncryptOnce(h.get(), m, data);
    ASSERT_EQ(Ex_EncryptInit(m.get(), h.get()), CKR_OK);
    uint8_t out[32];
    uint32_t len = 32;
    // Of the 20 bytes, 16 come out and 4 stay pending across the refused start. The 12 bytes that
    // follow complete the second block, which is why a capacity of 16 is enough there.
    ASSERT_EQ(Ex_EncryptUpdate(h.get(), data.data(), 20, out, &len), CKR_OK);
    CSP_CK_MECHANISM rsa{CKM_RSA_PKCS, nullptr, 0};
    EXPECT_NE(Ex_EncryptInit(&rsa, h.get()), CKR_OK);
    uint32_t more = 16;
    ASSERT_EQ(Ex_EncryptUpdate(h.get(), data.data() + 20, 12, out + len, &more), CKR_OK);
    EXPECT_EQ(Bytes(out, out + 32), want);
}

// The RSA rules of the multi-part calls live in the engine: shown with a
// stand-in key object on a record that runs an RSA operation.
class StandInRsaKey : public hctest::StubKeyObj {
  public:
    StandInRsaKey() : StubKeyObj(128) {}  // k = 128
};

TEST(EngineState, RsaMultiPartRules) {
    StandInRsaKey key;
    for (uint32_t mech : {CKM_RSA_PKCS, CKM_RSA_X_509}) {
        CContextObj* record = CreateContext();
        ASSERT_NE(record, nullptr);
        const CSP_HANDLE h = hc::HandleOf(record);
        // The running operation is set up by writing the record's fields directly, without a start
        // call, so the answers below depend on the flags, the mechanism and the key object alone.
        record->pCurrentKey = &key;
        record->mechanism.mechanism = mech;
        uint8_t buf[256] = {0};
        uint32_t len = sizeof buf;
        record->ulFlags = OP_ENCRYPT;
        EXPECT_EQ(Ex_EncryptUpdate(h, buf, 16, buf, &len), CKR_FUNCTION_NOT_SUPPORTED);
        // A length query gets the same refusal as a real update; the mechanism is judged before
        // the output pointer matters.
        EXPECT_EQ(Ex_EncryptUpdate(h, buf, 16, nullptr, &len), CKR_FUNCTION_NOT_SUPPORTED);
        EXPECT_EQ(Ex_EncryptFinal(h, buf, &len), CKR_MECHANISM_INVALID);
        // A refused multi-part call does not end the RSA operation, so the flag must still be set;
        // the same is checked for decryption below.
        EXPECT_EQ(record->ulFlags, OP_ENCRYPT);
        record->ulFlags = OP_DECRYPT;
        EXPECT_EQ(Ex_DecryptUpdate(h, buf, 16, buf, &len), CKR_MECHANISM_INVALID);
        EXPECT_EQ(Ex_DecryptFinal(h, buf, &len), CKR_MECHANISM_INVALID);
        EXPECT_EQ(Ex_DecryptFinal(h, nullptr, &len), CKR_MECHANISM_INVALID);
        EXPECT_EQ(record->ulFlags, OP_DECRYPT);
        EXPECT_EQ(record->pCurrentKey, &key);
        // None of the calls above may have written the length variable.
        EXPECT_EQ(len, sizeof buf);
        // The key object lives on the test's stack and serves both rounds of the loop, so the
        // record has to let go of it before it is deleted.
        record->pCurrentKey = nullptr;  // borrowed
        Ex_DelKey(h);
    }
}

// Encryption and decryption share the record's operation state: starting one
// replaces the other.
TEST(EngineState, StartReplacesTheOtherDirection) {
    ctest::KeyHandle h(CKM_DES3_KEY_GEN);
    ctest::Mechanism m(CKM_DES3_ECB);
    uint8_t buf[16] = {0};
    uint32_t len = 16;
    ASSERT_EQ(Ex_EncryptInit(m.get(), h.get()), CKR_OK);
    // Leaves 3 bytes pending in the encryption, which the decryption start must discard.
    ASSERT_EQ(Ex_EncryptUpdate(h.get(), buf, 3, buf, &len), CKR_OK);
    ASSERT_EQ(Ex_DecryptInit(m.get(), h.get()), CKR_OK);
    len = 16;
    EXPECT_EQ(Ex_EncryptFinal(h.get(), buf, &len), CKR_OPERATION_NOT_INITIALIZED);
    // Success shows two things: the refused encryption final did not end the decryption, and the 3
    // bytes are gone, since an unpadded decryption with pending bytes answers
    // CKR_ENCRYPTED_DATA_LEN_RANGE.
    EXPECT_EQ(Ex_DecryptFinal(h.get(), buf, &len), CKR_OK);
}

// A new key value applies from the next start only.
TEST(EngineState, SetKeyDuringAnEncryption) {
    const Bytes k1 = hctest::PseudoRandom(16, 51), k2 = hctest::PseudoRandom(16, 52);
    const Bytes data = hctest::PseudoRandom(48, 53);
    ctest::KeyHandle h(CKM_AES_KEY_GEN, k1);
    ctest::Mechanism m(CKM_AES_CBC, Bytes(16, 9));
    // The expected bytes are produced under k1 before the key is replaced.
    const Bytes want = ctest::EncryptOnce(h.get(), m, data);
    ASSERT_EQ(Ex_EncryptInit(m.get(), h.get()), CKR_OK);
    Bytes out(48);
    uint32_t len = 48;
    ASSERT_EQ(Ex_EncryptUpdate(h.get(), data.data(), 20, out.data(), &len), CKR_OK);
    Bytes k2copy = k2;
    CSP_KEY_VALUE kv{k2copy.data(), 16};
    ASSERT_EQ(Ex_SetKey(h.get(), &kv), CKR_OK);
    uint32_t more = 32;
    // 4 pending bytes and 28 new ones make 32, encrypted after Ex_SetKey but still under k1,
    // because the running operation keeps the key it was started with.
    ASSERT_EQ(Ex_EncryptUpdate(h.get(), data.data() + 20, 28, out.data() + len, &more), CKR_OK);
    EXPECT_EQ(out, want);
    ctest::KeyHandle h2(CKM_AES_KEY_GEN, k2);
    // The next start on the same handle must use k2, so it has to match a handle that was given k2
    // from the beginning.
    EXPECT_EQ(ctest::EncryptOnce(h.get(), m, data), ctest::EncryptOnce(h2.get(), m, data));
}

}  // namespace
