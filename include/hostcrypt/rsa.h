#ifndef HOSTCRYPT_RSA_H
#define HOSTCRYPT_RSA_H

#include "hostcrypt/types.h"

HOSTCRYPT_BEGIN_DECLS

HOSTCRYPT_END_DECLS

#endif /* HOSTCRYPT_RSA_H */
