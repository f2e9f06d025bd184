#ifndef HOSTCRYPT_SM2_H
#define HOSTCRYPT_SM2_H

#include "hostcrypt/types.h"

HOSTCRYPT_BEGIN_DECLS

HOSTCRYPT_END_DECLS

#endif /* HOSTCRYPT_SM2_H */
