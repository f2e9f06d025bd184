#ifndef HOSTCRYPT_SM3_H
#define HOSTCRYPT_SM3_H

#include "hostcrypt/types.h"

HOSTCRYPT_BEGIN_DECLS

HOSTCRYPT_END_DECLS

#endif /* HOSTCRYPT_SM3_H */
