// SPDX-License-Identifier: Apache-2.0
// Every symmetric key class (which class a key-generation mechanism makes is
// decided in cipher/secret_key_generation.cpp).
#pragma once

#include "cipher/aes_key.h"
#include "cipher/des_key.h"
#include "cipher/rc2_key.h"
#include "cipher/rc4_key.h"
