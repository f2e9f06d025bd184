/* SPDX-License-Identifier: Apache-2.0 */
/* Calls one export, so that the parent really links against hostcrypt::hostcrypt. */
#include <hostcrypt/hostcrypt.h>

int main(void) {
    uint8_t bytes[16];
    return Ex_GenRandomBytes(bytes, sizeof bytes) == CKR_OK ? 0 : 1;
}
