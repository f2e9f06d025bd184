// hostcrypt's own OpenSSL library context.  The host may use OpenSSL too, with
// a configuration of its own (a FIPS-only openssl.cnf, providers it loads or
// unloads); every OpenSSL call of the library runs in this context instead,
// so the host's configuration changes no result of ours.
#pragma once

struct ossl_lib_ctx_st;  // OpenSSL's OSSL_LIB_CTX

namespace hc {

// The library's context with the default and legacy providers loaded (made on
// first use, thread-safe, kept until the process ends); null when the
// providers cannot be loaded, which callers report as a general error (the
// next call tries again).
ossl_lib_ctx_st* OpenSslContext();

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
