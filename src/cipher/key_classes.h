// Every symmetric key class, and the one that a key type is made with.
#pragma once

#include "cipher/aes_key.h"
#include "cipher/des_key.h"
#include "cipher/rc2_key.h"
#include "cipher/rc4_key.h"
