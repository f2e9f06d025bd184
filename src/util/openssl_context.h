// SPDX-License-Identifier: Apache-2.0
// hostcrypt's own OpenSSL library context.  The host may use OpenSSL too, with
// a configuration of its own (a FIPS-only openssl.cnf, a module folder of its
// own, providers it loads or unloads, engines); every OpenSSL call of the
// library that takes a library context runs in this one instead, so the
// host's configuration changes no result of ours.
#pragma once

struct ossl_lib_ctx_st;   // OpenSSL's OSSL_LIB_CTX
struct ossl_provider_st;  // OpenSSL's OSSL_PROVIDER

namespace hc {

// The library's context with the default provider loaded, and nothing else:
// the default provider is built into libcrypto, so no module folder is
// searched and no configuration file is read.  Made on first use
// (thread-safe) and kept until unload.  Null when it cannot be made (out of
// memory; the next call tries again, a cheap attempt: no file is looked for)
// and from the moment the host has called OPENSSL_cleanup(), after which
// OpenSSL allows no further use; callers answer a general error.  Never the
// host's default context.
ossl_lib_ctx_st* OpenSslContext();

// The default provider of that context (whose ciphers the AES key class calls
// directly); null exactly when OpenSslContext() is.
ossl_provider_st* OpenSslDefaultProvider();

// Frees the context at unload, after everything made in it is gone (the
// records, the SM2 curve); the next OpenSslContext() makes a new one.  When
// OpenSSL has already been cleaned up (process exit after the host's or
// OpenSSL's own exit handler), the context is left to the process.
void ReleaseOpenSslContext();

// Makes ReleaseOpenSslContext() leave the context to the process from now on.
// Called by the Windows DLL's unload entry at process exit, where the DLL's
// own libcrypto is not cleaned up either: the other threads are gone by then,
// and freeing the context would take libcrypto's locks, which one of them may
// have held.  Nothing is gained by freeing it as the process ends.
void LeaveOpenSslContextToTheProcess();

// Leaves the calling thread's OpenSSL error queue as it found it: everything
// pushed while the mark lives is dropped when it goes out of scope.  Every
// export that reaches OpenSSL holds one, failing or not.
class OpenSslErrorMark {
  public:
    OpenSslErrorMark();
    ~OpenSslErrorMark();
    OpenSslErrorMark(const OpenSslErrorMark&) = delete;
    OpenSslErrorMark& operator=(const OpenSslErrorMark&) = delete;
};

}  // namespace hc
