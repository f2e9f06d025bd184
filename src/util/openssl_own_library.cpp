// SPDX-License-Identifier: Apache-2.0
#include "util/openssl_own_library.h"

#include <openssl/crypto.h>

namespace hc {

void StartOwnOpenSsl() {
    // Fails only for want of memory; libcrypto then retries its own
    // initialisation at the first call (with the exit handler), as before.
    (void)OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

void EndOwnOpenSsl() { OPENSSL_cleanup(); }

void EndOwnOpenSslOnThisThread() { OPENSSL_thread_stop(); }

}  // namespace hc
