/* SPDX-License-Identifier: Apache-2.0 */
/*
 * A Windows program that ends while other threads are inside hostcrypt.dll:
 * four threads make, use and delete AES keys and digests in a loop, with
 * records left registered, and the main thread calls ExitProcess.  The system
 * ends the other threads wherever they are (holding a lock of the library or
 * of its libcrypto, perhaps) and then unloads the DLL with its process-exit
 * notice.  The unload teardown must then take no lock that an ended thread
 * may hold and leave libcrypto alone: the process must end, with the exit
 * code it asked for (0).  A hang shows as the test's time-out, a crash as
 * another exit code.
 */
#include <windows.h>

#include <hostcrypt/hostcrypt.h>

#include <stdio.h>
#include <string.h>

typedef CSP_RV(HOSTCRYPT_CALL* DigestInitFn)(const CSP_CK_MECHANISM*, CSP_HANDLE*);
typedef CSP_RV(HOSTCRYPT_CALL* DigestFn)(CSP_HANDLE, const uint8_t*, uint32_t, uint8_t*, uint32_t*);
typedef CSP_RV(HOSTCRYPT_CALL* DelKeyFn)(CSP_HANDLE);
typedef CSP_RV(HOSTCRYPT_CALL* GenKeyFn)(const CSP_CK_MECHANISM*, CSP_HANDLE*, uint32_t);
typedef CSP_RV(HOSTCRYPT_CALL* EncryptInitFn)(const CSP_CK_MECHANISM*, CSP_HANDLE);
typedef CSP_RV(HOSTCRYPT_CALL* EncryptFn)(CSP_HANDLE, const uint8_t*, uint32_t, uint8_t*,
                                          uint32_t*);

static DigestInitFn digestInit;
static DigestFn digest;
static DelKeyFn delKey;
static GenKeyFn genKey;
static EncryptInitFn encryptInit;
static EncryptFn encrypt;
static volatile LONG rounds = 0;

/* GetProcAddress gives a FARPROC; void (*)(void) converts to any function type. */
static void (*Find(HMODULE dll, const char* name))(void) {
    return (void (*)(void))GetProcAddress(dll, name);
}

/* Keys and digests made, used and deleted without end; every eighth round
 * leaves its records to the unload. */
static DWORD WINAPI Worker(LPVOID unused) {
    CSP_CK_MECHANISM generate = {CKM_AES_KEY_GEN, NULL, 0};
    CSP_CK_MECHANISM ecb = {CKM_AES_ECB, NULL, 0};
    CSP_CK_MECHANISM sha256 = {CKM_SHA256, NULL, 0};
    uint8_t block[32];
    (void)unused;
    memset(block, 0x5a, sizeof block);
    while (rounds >= 0) { /* until the process ends */
        CSP_HANDLE key = 0, hash = 0;
        uint8_t out[32];
        uint32_t outLen = sizeof out;
        LONG round = InterlockedIncrement(&rounds);
        if (genKey(&generate, &key, 0) == CKR_OK && encryptInit(&ecb, key) == CKR_OK)
            (void)encrypt(key, block, 32, out, &outLen);
        outLen = sizeof out;
        if (digestInit(&sha256, &hash) == CKR_OK) (void)digest(hash, block, 32, out, &outLen);
        if (round % 8 != 0) {
            (void)delKey(key);
            (void)delKey(hash);
        }
    }
    return 0;
}

int main(void) {
    HMODULE dll = LoadLibraryW(L"hostcrypt.dll");
    int i;
    if (dll == NULL) {
        fprintf(stderr, "process exit host: LoadLibrary(hostcrypt.dll) failed\n");
        return 1;
    }
    digestInit = (DigestInitFn)Find(dll, "Ex_DigestInit");
    digest = (DigestFn)Find(dll, "Ex_Digest");
    delKey = (DelKeyFn)Find(dll, "Ex_DelKey");
    genKey = (GenKeyFn)Find(dll, "Ex_GenKey");
    encryptInit = (EncryptInitFn)Find(dll, "Ex_EncryptInit");
    encrypt = (EncryptFn)Find(dll, "Ex_Encrypt");
    if (digestInit == NULL || digest == NULL || delKey == NULL || genKey == NULL ||
        encryptInit == NULL || encrypt == NULL) {
        fprintf(stderr, "process exit host: an export is missing\n");
        return 1;
    }
    for (i = 0; i < 4; ++i)
        if (CreateThread(NULL, 0, Worker, NULL, 0, NULL) == NULL) {
            fprintf(stderr, "process exit host: CreateThread failed\n");
            return 1;
        }
    /* Until the workers are well into their loops. */
    while (rounds < 2000) Sleep(1);
    printf("process exit host: ending after %ld rounds\n", (long)rounds);
    fflush(stdout);
    ExitProcess(0);
    return 1; /* not reached */
}
