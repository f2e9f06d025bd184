/* SPDX-License-Identifier: Apache-2.0 */
/*
 * A consumer of hostcrypt.dll built the way a Visual C++ project builds it: the
 * Microsoft ABI (clang --target=<arch>-pc-windows-msvc), linked by lld-link
 * against the shipped lib/hostcrypt.lib.  It is freestanding: no C runtime,
 * only kernel32 (declared here, as no Windows SDK is at hand), and its own
 * entry point.  scripts/check-windows-msvc.sh builds it for each architecture,
 * on i686 also with stdcall as the default convention (MSVC /Gz), and runs it
 * under Wine beside bin/hostcrypt.dll.  Exit code 0 when every known answer
 * matched; one line per check on standard output.
 */
#include <hostcrypt/hostcrypt.h>

/* ---------------------------------------------------------------- kernel32 */
#define HC_STD_OUTPUT_HANDLE ((unsigned long)-11)
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* bytes, unsigned long count,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);

/* ---------------------------------------------------------------- helpers */
static unsigned failures = 0;

static unsigned long Length(const char* text) {
    unsigned long n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

static void Print(const char* text) {
    unsigned long written = 0;
    WriteFile(GetStdHandle(HC_STD_OUTPUT_HANDLE), text, Length(text), &written, 0);
}

/* Not static: with stdcall as the default its symbol is decorated
 * (_BytesEqual@12), which the check script looks for to see that the default
 * took effect. */
int BytesEqual(const uint8_t* a, const uint8_t* b, uint32_t n) {
    uint32_t i;
    for (i = 0; i < n; ++i)
        if (a[i] != b[i]) return 0;
    return 1;
}

static void Check(int ok, const char* what) {
    Print(ok ? "ok    " : "FAIL  ");
    Print(what);
    Print("\r\n");
    if (!ok) ++failures;
}

/* ---------------------------------------------------------------- known answers */
/* FIPS 180-2 appendix B.1 and B.2. */
static const uint8_t kAbc[3] = {'a', 'b', 'c'};
static const uint8_t kSha256Abc[32] = {
    0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40, 0xde, 0x5d, 0xae, 0x22, 0x23,
    0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17, 0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
static const char kTwoBlocks[] = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
static const uint8_t kSha256TwoBlocks[32] = {
    0x24, 0x8d, 0x6a, 0x61, 0xd2, 0x06, 0x38, 0xb8, 0xe5, 0xc0, 0x26, 0x93, 0x0c, 0x3e, 0x60, 0x39,
    0xa3, 0x3c, 0xe4, 0x59, 0x64, 0xff, 0x21, 0x67, 0xf6, 0xec, 0xed, 0xd4, 0x19, 0xdb, 0x06, 0xc1};

/* SP 800-38A F.1.1 (ECB-AES128) and F.2.1 (CBC-AES128). */
static const uint8_t kAesKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                                    0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
static uint8_t kAesIv[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                             0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
static const uint8_t kAesPlain[64] = {
    0x6b, 0xc1, 0xbe, 0xe2, 0x2e, 0x40, 0x9f, 0x96, 0xe9, 0x3d, 0x7e, 0x11, 0x73, 0x93, 0x17, 0x2a,
    0xae, 0x2d, 0x8a, 0x57, 0x1e, 0x03, 0xac, 0x9c, 0x9e, 0xb7, 0x6f, 0xac, 0x45, 0xaf, 0x8e, 0x51,
    0x30, 0xc8, 0x1c, 0x46, 0xa3, 0x5c, 0xe4, 0x11, 0xe5, 0xfb, 0xc1, 0x19, 0x1a, 0x0a, 0x52, 0xef,
    0xf6, 0x9f, 0x24, 0x45, 0xdf, 0x4f, 0x9b, 0x17, 0xad, 0x2b, 0x41, 0x7b, 0xe6, 0x6c, 0x37, 0x10};
static const uint8_t kAesEcb[64] = {
    0x3a, 0xd7, 0x7b, 0xb4, 0x0d, 0x7a, 0x36, 0x60, 0xa8, 0x9e, 0xca, 0xf3, 0x24, 0x66, 0xef, 0x97,
    0xf5, 0xd3, 0xd5, 0x85, 0x03, 0xb9, 0x69, 0x9d, 0xe7, 0x85, 0x89, 0x5a, 0x96, 0xfd, 0xba, 0xaf,
    0x43, 0xb1, 0xcd, 0x7f, 0x59, 0x8e, 0xce, 0x23, 0x88, 0x1b, 0x00, 0xe3, 0xed, 0x03, 0x06, 0x88,
    0x7b, 0x0c, 0x78, 0x5e, 0x27, 0xe8, 0xad, 0x3f, 0x82, 0x23, 0x20, 0x71, 0x04, 0x72, 0x5d, 0xd4};
static const uint8_t kAesCbc[64] = {
    0x76, 0x49, 0xab, 0xac, 0x81, 0x19, 0xb2, 0x46, 0xce, 0xe9, 0x8e, 0x9b, 0x12, 0xe9, 0x19, 0x7d,
    0x50, 0x86, 0xcb, 0x9b, 0x50, 0x72, 0x19, 0xee, 0x95, 0xdb, 0x11, 0x3a, 0x91, 0x76, 0x78, 0xb2,
    0x73, 0xbe, 0xd6, 0xb8, 0xe3, 0xc1, 0x74, 0x3b, 0x71, 0x16, 0xe6, 0x9e, 0x22, 0x22, 0x95, 0x16,
    0x3f, 0xf1, 0xca, 0xa1, 0x68, 0x1f, 0xac, 0x09, 0x12, 0x0e, 0xca, 0x30, 0x75, 0x86, 0xe1, 0xa7};

/* ---------------------------------------------------------------- checks */
static unsigned debugLines = 0;

/* The listener type carries the library's convention; a listener without it
 * would not convert when stdcall is the default. */
static void HOSTCRYPT_CALL CountLine(const char* line, void* user) {
    (void)line;
    ++*(unsigned*)user;
}

static void Digests(void) {
    CSP_CK_MECHANISM sha256 = {CKM_SHA256, 0, 0};
    CSP_HANDLE digest = 0;
    uint8_t out[32];
    uint32_t outLen = sizeof out;

    Check(Ex_DigestInit(&sha256, &digest) == CKR_OK && digest != 0, "Ex_DigestInit(CKM_SHA256)");
    Check(Ex_Digest(digest, kAbc, 3, out, &outLen) == CKR_OK && outLen == 32 &&
              BytesEqual(out, kSha256Abc, 32),
          "Ex_Digest: SHA-256(\"abc\"), FIPS 180-2 B.1");
    Check(Ex_DestroyDigest(digest) == CKR_OK, "Ex_DestroyDigest");

    outLen = sizeof out;
    Check(Ex_DigestInit(&sha256, &digest) == CKR_OK &&
              Ex_DigestUpdate(digest, (const uint8_t*)kTwoBlocks, 20) == CKR_OK &&
              Ex_DigestUpdate(digest, (const uint8_t*)kTwoBlocks + 20, 36) == CKR_OK &&
              Ex_DigestFinal(digest, out, &outLen) == CKR_OK && outLen == 32 &&
              BytesEqual(out, kSha256TwoBlocks, 32),
          "Ex_DigestUpdate x2 + Ex_DigestFinal: SHA-256, FIPS 180-2 B.2");
    Check(Ex_DelKey(digest) == CKR_OK && Ex_DelKey(digest) == CKR_ARGUMENTS_BAD,
          "Ex_DelKey, then CKR_ARGUMENTS_BAD for the deleted handle");
}

static void Aes(void) {
    CSP_CK_MECHANISM generate = {CKM_AES_KEY_GEN, 0, 0};
    CSP_CK_MECHANISM ecb = {CKM_AES_ECB, 0, 0};
    CSP_CK_MECHANISM cbc = {CKM_AES_CBC, kAesIv, sizeof kAesIv};
    CSP_KEY_VALUE value = {(uint8_t*)kAesKey, sizeof kAesKey};
    CSP_HANDLE key = 0;
    uint8_t out[64], last[16];
    uint32_t outLen = sizeof out, partLen = 0, lastLen = 0;

    Check(Ex_GenKey(&generate, &key, 0) == CKR_OK && key != 0 && Ex_SetKey(key, &value) == CKR_OK,
          "Ex_GenKey(CKM_AES_KEY_GEN) + Ex_SetKey");
    Check(Ex_EncryptInit(&ecb, key) == CKR_OK &&
              Ex_Encrypt(key, kAesPlain, 64, out, &outLen) == CKR_OK && outLen == 64 &&
              BytesEqual(out, kAesEcb, 64),
          "Ex_Encrypt: AES-128 ECB, SP 800-38A F.1.1");
    outLen = sizeof out;
    Check(Ex_DecryptInit(&ecb, key) == CKR_OK &&
              Ex_Decrypt(key, kAesEcb, 64, out, &outLen) == CKR_OK && outLen == 64 &&
              BytesEqual(out, kAesPlain, 64),
          "Ex_Decrypt: AES-128 ECB, SP 800-38A F.1.2");

    /* Two updates (the second one starting mid-block) and the final call. */
    partLen = sizeof out;
    Check(Ex_EncryptInit(&cbc, key) == CKR_OK &&
              Ex_EncryptUpdate(key, kAesPlain, 24, out, &partLen) == CKR_OK && partLen == 16,
          "Ex_EncryptInit(CKM_AES_CBC) + Ex_EncryptUpdate of 24 bytes gives one block");
    outLen = sizeof out - partLen;
    lastLen = sizeof last;
    Check(Ex_EncryptUpdate(key, kAesPlain + 24, 40, out + partLen, &outLen) == CKR_OK &&
              outLen == 48 && Ex_EncryptFinal(key, last, &lastLen) == CKR_OK && lastLen == 0 &&
              BytesEqual(out, kAesCbc, 64),
          "Ex_EncryptUpdate + Ex_EncryptFinal: AES-128 CBC, SP 800-38A F.2.1");
    Check(Ex_DelKey(key) == CKR_OK, "Ex_DelKey of the AES key");
}

/* The entry point (lld-link /entry:Start).  Named __cdecl so that its symbol
 * stays _Start with stdcall as the default; it never returns. */
__declspec(noreturn) void __cdecl Start(void) {
    hostcrypt_set_debug_listener(CountLine, &debugLines);
    Digests();
    Aes();
    hostcrypt_set_debug_listener(0, 0);
    Check(debugLines > 0, "the debug listener received the encryption-start lines");
    Print(failures == 0 ? "all known answers matched\r\n" : "known answers differ\r\n");
    ExitProcess(failures == 0 ? 0 : 1);
}
