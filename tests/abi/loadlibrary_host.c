/*
 * A Windows program that uses hostcrypt.dll the way middleware that loads it
 * at run time does: LoadLibrary, then GetProcAddress by each documented name.
 * Checks that every name of the export list resolves undecorated (and no
 * decorated spelling does), that the aliases are one function, that calls
 * through the pointers compute known answers (cdecl), and that FreeLibrary
 * unloads the DLL, after which a fresh load starts with an empty registry.
 */
#include <windows.h>

#include <hostcrypt/hostcrypt.h>

#include <stdio.h>
#include <string.h>

#include "loadlibrary_names.h" /* kExportNames, generated from the export lists */

typedef CSP_RV (*DigestInitFn)(const CSP_CK_MECHANISM*, CSP_HANDLE*);
typedef CSP_RV (*DigestFn)(CSP_HANDLE, const uint8_t*, uint32_t, uint8_t*, uint32_t*);
typedef CSP_RV (*DelKeyFn)(CSP_HANDLE);
typedef void (*Md5Fn)(const unsigned char*, int32_t, unsigned char*);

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
    CSP_HANDLE leftOver = 0, handle = 0;
    DelKeyFn delKey;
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

    /* A record left registered at FreeLibrary: the unload hooks delete it. */
    DigestAbc(dll, &leftOver);
    if (!FreeLibrary(dll)) Fail("FreeLibrary failed");
    if (GetModuleHandleW(L"hostcrypt.dll") != NULL) Fail("hostcrypt.dll still loaded");

    dll = LoadLibraryW(L"hostcrypt.dll");
    if (dll == NULL) {
        Fail("second LoadLibrary(hostcrypt.dll) failed");
        return 1;
    }
    delKey = (DelKeyFn)Find(dll, "Ex_DelKey");
    if (delKey == NULL) {
        Fail("Ex_DelKey not found");
    } else {
        /* The reloaded library starts with an empty registry. */
        if (leftOver != 0 && delKey(leftOver) != CKR_ARGUMENTS_BAD)
            Fail("a handle of the unloaded library is valid after the reload");
        DigestAbc(dll, &handle);
        if (handle != 0 && delKey(handle) != CKR_OK) Fail("Ex_DelKey of a live record failed");
    }
    if (!FreeLibrary(dll)) Fail("second FreeLibrary failed");
    return failures == 0 ? 0 : 1;
}
