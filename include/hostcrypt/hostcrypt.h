/* SPDX-License-Identifier: Apache-2.0 */
/**
 * @file
 * hostcrypt: host-side software cryptography engine for PKCS#11 token middleware.
 *
 * The umbrella header: include this one.  Usable from C99 and C++.
 * Every export has C linkage; results are PKCS#11 codes (CSP_RV) unless the
 * function's own comment says otherwise.
 */
#ifndef HOSTCRYPT_HOSTCRYPT_H
#define HOSTCRYPT_HOSTCRYPT_H

#include "hostcrypt/cipher.h"
#include "hostcrypt/context.h"
#include "hostcrypt/debug.h"
#include "hostcrypt/digest.h"
#include "hostcrypt/keys.h"
#include "hostcrypt/md5.h"
#include "hostcrypt/random.h"
#include "hostcrypt/rsa.h"
#include "hostcrypt/sha1.h"
#include "hostcrypt/sm2.h"
#include "hostcrypt/sm3.h"
#include "hostcrypt/types.h"
#include "hostcrypt/x509.h"

#endif /* HOSTCRYPT_HOSTCRYPT_H */
