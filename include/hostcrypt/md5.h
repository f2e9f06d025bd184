#ifndef HOSTCRYPT_MD5_H
#define HOSTCRYPT_MD5_H

#include "hostcrypt/types.h"

HOSTCRYPT_BEGIN_DECLS

HOSTCRYPT_END_DECLS

#endif /* HOSTCRYPT_MD5_H */
