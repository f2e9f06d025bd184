/* SPDX-License-Identifier: Apache-2.0 */
/*
 * A Windows program that uses hostcrypt.dll the way middleware that loads it
 * at run time does: LoadLibrary, then GetProcAddress by each documented name.
 * Checks that every name of the export list resolves undecorated (and no
 * decorated spelling does), that the aliases are one function, that calls
 * through the pointers compute known answers (cdecl), and that FreeLibrary
 * unloads the DLL once libcrypto has run in it (an AES key), running the
 * unload teardown: a fresh load starts with an empty registry, and repeated
 * load/unload cycles leave no thread-local index of libcrypto and no heap
 * behind.  Threads that run an AES message and end while the DLL stays
 * loaded leave no heap behind either.
 */
#include <windows.h>

#include <hostcrypt/hostcrypt.h>

#include <stdio.h>
#include <string.h>

#include "loadlibrary_names.h" /* kExportNames, generated from the export lists */

typedef CSP_RV(HOSTCRYPT_CALL* DigestInitFn)(const CSP_CK_MECHANISM*, CSP_HANDLE*);
typedef CSP_RV(HOSTCRYPT_CALL* DigestFn)(CSP_HANDLE, const uint8_t*, uint32_t, uint8_t*, uint32_t*);
typedef CSP_RV(HOSTCRYPT_CALL* DelKeyFn)(CSP_HANDLE);
typedef void(HOSTCRYPT_CALL* Md5Fn)(const unsigned char*, int32_t, unsigned char*);
typedef CSP_RV(HOSTCRYPT_CALL* GenKeyFn)(const CSP_CK_MECHANISM*, CSP_HANDLE*, uint32_t);
typedef CSP_RV(HOSTCRYPT_CALL* SetKeyFn)(CSP_HANDLE, const CSP_KEY_VALUE*);
typedef CSP_RV(HOSTCRYPT_CALL* EncryptInitFn)(const CSP_CK_MECHANISM*, CSP_HANDLE);
typedef CSP_RV(HOSTCRYPT_CALL* EncryptFn)(CSP_HANDLE, const uint8_t*, uint32_t, uint8_t*,
                                          uint32_t*);

static int failures = 0;

static void Fail(const char* what) {
    fprintf(stderr, "loadlibrary host: %s\n", what);
    ++failures;
}

/* GetProcAddress gives a FARPROC; void (*)(void) converts to any function type. */
static void (*Find(HMODULE dll, const char* name))(void) {
    return (void (*)(void))GetProcAddress(dll, name);
}

/* SHA-256("abc"), FIPS 180-2 appendix B.1; MD5("abc"), RFC 1321 appendix A.5. */
static const uint8_t kSha256Abc[32] = {
    0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40, 0xde, 0x5d, 0xae, 0x22, 0x23,
    0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17, 0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
static const uint8_t kMd5Abc[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                    0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};

/* AES-128 ECB, SP 800-38A F.1.1, first block. */
static const uint8_t kAesKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                                    0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
static const uint8_t kAesPlain[16] = {0x6b, 0xc1, 0xbe, 0xe2, 0x2e, 0x40, 0x9f, 0x96,
                                      0xe9, 0x3d, 0x7e, 0x11, 0x73, 0x93, 0x17, 0x2a};
static const uint8_t kAesCipher[16] = {0x3a, 0xd7, 0x7b, 0xb4, 0x0d, 0x7a, 0x36, 0x60,
                                       0xa8, 0x9e, 0xca, 0xf3, 0x24, 0x66, 0xef, 0x97};

/* Ex_GenKey(AES) + Ex_SetKey + Ex_EncryptInit(ECB) + Ex_Encrypt of the
 * SP 800-38A block through the pointers; leaves the key record in *handle. */
static void EncryptAesBlock(HMODULE dll, CSP_HANDLE* handle) {
    GenKeyFn genKey = (GenKeyFn)Find(dll, "Ex_GenKey");
    SetKeyFn setKey = (SetKeyFn)Find(dll, "Ex_SetKey");
    EncryptInitFn encryptInit = (EncryptInitFn)Find(dll, "Ex_EncryptInit");
    EncryptFn encrypt = (EncryptFn)Find(dll, "Ex_Encrypt");
    CSP_CK_MECHANISM generate = {CKM_AES_KEY_GEN, NULL, 0};
    CSP_CK_MECHANISM ecb = {CKM_AES_ECB, NULL, 0};
    CSP_KEY_VALUE value;
    uint8_t out[16];
    uint32_t outLen = sizeof out;
    *handle = 0;
    if (genKey == NULL || setKey == NULL || encryptInit == NULL || encrypt == NULL) {
        Fail("Ex_GenKey, Ex_SetKey, Ex_EncryptInit or Ex_Encrypt not found");
        return;
    }
    value.pValue = (uint8_t*)kAesKey;
    value.ulValueLen = sizeof kAesKey;
    if (genKey(&generate, handle, 0) != CKR_OK || *handle == 0 ||
        setKey(*handle, &value) != CKR_OK || encryptInit(&ecb, *handle) != CKR_OK) {
        Fail("AES key or Ex_EncryptInit(CKM_AES_ECB) failed");
        return;
    }
    if (encrypt(*handle, kAesPlain, 16, out, &outLen) != CKR_OK || outLen != 16 ||
        memcmp(out, kAesCipher, 16) != 0)
        Fail("Ex_Encrypt: AES-128 ECB differs from SP 800-38A F.1.1");
}

/* The bytes in use in every heap of the process (the C runtime's included),
 * by walking them: what the DLL and libcrypto hold shows here, whichever heap
 * their allocator uses. */
static long long HeapBytesInUse(void) {
    HANDLE heaps[256];
    DWORD count = GetProcessHeaps(256, heaps), i;
    long long total = 0;
    if (count > 256) count = 256;
    for (i = 0; i < count; ++i) {
        PROCESS_HEAP_ENTRY entry;
        if (!HeapLock(heaps[i])) continue;
        entry.lpData = NULL;
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += (long long)entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
}

/* The lowest free thread-local index (TlsAlloc hands out the lowest one). */
static DWORD LowestFreeTlsIndex(void) {
    DWORD index = TlsAlloc();
    if (index != TLS_OUT_OF_INDEXES) TlsFree(index);
    return index;
}

static void DigestAbc(HMODULE dll, CSP_HANDLE* handle);

/* Loads the DLL, runs libcrypto through it (or not), unloads it; returns how
 * many thread-local indexes the cycle left taken. */
static long CycleLeftTlsIndexes(int runCrypto) {
    DWORD before = LowestFreeTlsIndex();
    HMODULE dll = LoadLibraryW(L"hostcrypt.dll");
    CSP_HANDLE handle = 0;
    if (dll == NULL) {
        Fail("LoadLibrary(hostcrypt.dll) of a cycle failed");
        return 0;
    }
    if (runCrypto) {
        EncryptAesBlock(dll, &handle);
        DigestAbc(dll, &handle);
    }
    if (!FreeLibrary(dll) || GetModuleHandleW(L"hostcrypt.dll") != NULL)
        Fail("FreeLibrary of a cycle did not unload hostcrypt.dll");
    return (long)LowestFreeTlsIndex() - (long)before;
}

/* A thread of its own for one AES message: a key, the SP 800-38A block, the
 * key deleted; then the thread ends (the DLL stays loaded). */
static DWORD WINAPI AesMessageThread(LPVOID dll) {
    CSP_HANDLE handle = 0;
    DelKeyFn delKey = (DelKeyFn)Find((HMODULE)dll, "Ex_DelKey");
    EncryptAesBlock((HMODULE)dll, &handle);
    if (delKey == NULL || (handle != 0 && delKey(handle) != CKR_OK)) Fail("Ex_DelKey on a thread");
    return 0;
}

/* Runs `threads` such threads, eight at a time, each to its end. */
static void RunAesThreads(HMODULE dll, int threads) {
    while (threads > 0) {
        HANDLE running[8];
        int n = threads < 8 ? threads : 8, i, started = 0;
        for (i = 0; i < n; ++i) {
            running[started] = CreateThread(NULL, 0, AesMessageThread, dll, 0, NULL);
            if (running[started] == NULL)
                Fail("CreateThread failed");
            else
                ++started;
        }
        WaitForMultipleObjects((DWORD)started, running, TRUE, INFINITE);
        for (i = 0; i < started; ++i) CloseHandle(running[i]);
        threads -= n;
    }
}

/* Heap that threads which ran libcrypto leave behind when they end while the
 * DLL stays loaded, in bytes per thread: libcrypto keeps an error queue and
 * more per thread, which the DLL frees as each thread ends.  Measured after
 * warm-up threads, so that what is made once per load is not counted. */
static long long HeapLeftPerEndedThread(HMODULE dll) {
    const int kThreads = 64;
    long long before;
    RunAesThreads(dll, 16);
    before = HeapBytesInUse();
    RunAesThreads(dll, kThreads);
    return (HeapBytesInUse() - before) / kThreads;
}

/* Heap that a load/unload cycle running libcrypto (an AES key and a digest,
 * both left to the unload) leaves behind, in bytes per cycle, after warm-up
 * cycles (what the process keeps once for a module it has loaded). */
static long long HeapLeftPerCycle(int runCrypto) {
    const int kCycles = 8;
    long long before;
    int i;
    for (i = 0; i < 2; ++i) (void)CycleLeftTlsIndexes(runCrypto);
    before = HeapBytesInUse();
    for (i = 0; i < kCycles; ++i) (void)CycleLeftTlsIndexes(runCrypto);
    return (HeapBytesInUse() - before) / kCycles;
}

/* Ex_DigestInit + Ex_Digest of SHA-256("abc") through the pointers; leaves the
 * record of the digest in *handle (Ex_Digest ends the operation, not the record). */
static void DigestAbc(HMODULE dll, CSP_HANDLE* handle) {
    DigestInitFn init = (DigestInitFn)Find(dll, "Ex_DigestInit");
    DigestFn digest = (DigestFn)Find(dll, "Ex_Digest");
    CSP_CK_MECHANISM mechanism = {CKM_SHA256, NULL, 0};
    uint8_t out[32];
    uint32_t outLen = sizeof out;
    *handle = 0;
    if (init == NULL || digest == NULL) {
        Fail("Ex_DigestInit or Ex_Digest not found");
        return;
    }
    if (init(&mechanism, handle) != CKR_OK || *handle == 0) {
        Fail("Ex_DigestInit(CKM_SHA256) failed");
        return;
    }
    if (digest(*handle, (const uint8_t*)"abc", 3, out, &outLen) != CKR_OK || outLen != 32 ||
        memcmp(out, kSha256Abc, 32) != 0)
        Fail("Ex_Digest: SHA-256(\"abc\") differs from FIPS 180-2");
}

int main(void) {
    size_t i;
    HMODULE dll = LoadLibraryW(L"hostcrypt.dll");
    CSP_HANDLE leftOver = 0, leftOverKey = 0, handle = 0;
    DelKeyFn delKey;
    SetKeyFn setKey;
    CSP_KEY_VALUE value;
    long bare, crypto[2];
    long long perThread, bareHeap, cryptoHeap;
    Md5Fn md5;
    unsigned char md5Out[16];

    if (dll == NULL) {
        fprintf(stderr, "loadlibrary host: LoadLibrary(hostcrypt.dll) failed (%lu)\n",
                (unsigned long)GetLastError());
        return 1;
    }
    for (i = 0; i < sizeof kExportNames / sizeof kExportNames[0]; ++i) {
        char decorated[96];
        if (Find(dll, kExportNames[i]) == NULL) {
            fprintf(stderr, "loadlibrary host: GetProcAddress(%s) failed\n", kExportNames[i]);
            ++failures;
        }
        /* Neither the leading-underscore nor the stdcall spelling exists. */
        snprintf(decorated, sizeof decorated, "_%s", kExportNames[i]);
        if (kExportNames[i][0] != '_' && Find(dll, decorated) != NULL) {
            fprintf(stderr, "loadlibrary host: decorated name %s is exported\n", decorated);
            ++failures;
        }
    }
    printf("%u names resolved by GetProcAddress\n",
           (unsigned)(sizeof kExportNames / sizeof kExportNames[0]));
    if (Find(dll, "Ex_DelKey") != Find(dll, "Ex_DestroyDigest"))
        Fail("Ex_DelKey and Ex_DestroyDigest are different functions");
    if (Find(dll, "Ex_DigestUpdate") != Find(dll, "Ex_SignUpdate") ||
        Find(dll, "Ex_DigestUpdate") != Find(dll, "Ex_VerifyUpdate"))
        Fail("Ex_DigestUpdate, Ex_SignUpdate and Ex_VerifyUpdate are different functions");

    md5 = (Md5Fn)Find(dll, "md5");
    if (md5 == NULL) {
        Fail("md5 not found");
    } else {
        md5((const unsigned char*)"abc", 3, md5Out);
        if (memcmp(md5Out, kMd5Abc, 16) != 0) Fail("md5(\"abc\") differs from RFC 1321");
    }

    perThread = HeapLeftPerEndedThread(dll);
    printf("heap left by a thread that ran AES and ended: %lld bytes\n", perThread);
    if (perThread > 64) Fail("threads that ran libcrypto and ended leave heap behind");

    /* Records left registered at FreeLibrary, one of them a key that libcrypto
     * has run with: the unload hooks delete them. */
    DigestAbc(dll, &leftOver);
    EncryptAesBlock(dll, &leftOverKey);
    if (!FreeLibrary(dll)) Fail("FreeLibrary failed");
    if (GetModuleHandleW(L"hostcrypt.dll") != NULL) Fail("hostcrypt.dll still loaded");

    dll = LoadLibraryW(L"hostcrypt.dll");
    if (dll == NULL) {
        Fail("second LoadLibrary(hostcrypt.dll) failed");
        return 1;
    }
    delKey = (DelKeyFn)Find(dll, "Ex_DelKey");
    setKey = (SetKeyFn)Find(dll, "Ex_SetKey");
    if (delKey == NULL || setKey == NULL) {
        Fail("Ex_DelKey or Ex_SetKey not found");
    } else {
        /* The reloaded library starts with an empty registry. */
        value.pValue = (uint8_t*)kAesKey;
        value.ulValueLen = sizeof kAesKey;
        if (leftOverKey != 0 && setKey(leftOverKey, &value) != CKR_ARGUMENTS_BAD)
            Fail("Ex_SetKey accepts a key handle of the unloaded library after the reload");
        if (leftOver != 0 && delKey(leftOver) != CKR_ARGUMENTS_BAD)
            Fail("a handle of the unloaded library is valid after the reload");
        DigestAbc(dll, &handle);
        if (handle != 0 && delKey(handle) != CKR_OK) Fail("Ex_DelKey of a live record failed");
    }
    if (!FreeLibrary(dll)) Fail("second FreeLibrary failed");

    /* The DLL ends its libcrypto at FreeLibrary, so a cycle that runs
     * libcrypto frees the thread-local indexes that libcrypto took (2 at
     * start, 2 more at the first AES call).  The static winpthread of the
     * MinGW runtime keeps one index per load, freed by no unload: a cycle
     * that runs libcrypto may leave exactly what a bare load/unload leaves. */
    bare = CycleLeftTlsIndexes(0);
    crypto[0] = CycleLeftTlsIndexes(1);
    crypto[1] = CycleLeftTlsIndexes(1);
    printf("thread-local indexes left by a cycle: %ld bare, %ld and %ld with libcrypto\n", bare,
           crypto[0], crypto[1]);
    if (bare > 1) Fail("a bare load/unload cycle leaves thread-local indexes of libcrypto behind");
    if (crypto[0] != bare || crypto[1] != bare)
        Fail("a load/unload cycle that runs libcrypto leaves thread-local indexes behind");

    /* The unload frees what the library made (its records, their index, the
     * library context of libcrypto, its locks) and what the DLL's own C++
     * runtime keeps per load.  The static winpthread keeps a few hundred
     * bytes per load (with the thread-local index above), freed by no unload:
     * a bare cycle may leave that much, a cycle that runs libcrypto at most
     * 1 KiB more: the C++ runtime keeps 784 bytes per load on x86_64 (20 on
     * i686) once a function-local static has been initialised. */
    bareHeap = HeapLeftPerCycle(0);
    cryptoHeap = HeapLeftPerCycle(1);
    printf("heap left by a cycle: %lld bytes bare, %lld bytes with libcrypto\n", bareHeap,
           cryptoHeap);
    if (bareHeap > 1024) Fail("a bare load/unload cycle leaves more than 1 KiB of heap behind");
    if (cryptoHeap > bareHeap + 1024)
        Fail("a load/unload cycle that runs libcrypto leaves heap behind");
    return failures == 0 ? 0 : 1;
}
