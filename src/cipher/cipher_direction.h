// The one direction type of the cipher code: the block transforms, the
// engine and the triple-DES exports.
#pragma once

enum class CipherDirection { kEncrypt, kDecrypt };
