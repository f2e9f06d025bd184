// SPDX-License-Identifier: Apache-2.0
// SM3 for the digest command: `hostcrypt digest sm3 FILE` calls this.
#pragma once

#include <string>

#include "hostcrypt/hostcrypt.h"
#include "progress.h"

namespace tool {

// Hashes the file at `path` ("-" is stdin) with plain SM3 (no SM2 identity
// prefix); on success `hexOut` holds the 64 lowercase hex digits.  False with
// `error` set when the file cannot be read.  Every chunk read is counted in
// `progress`.
bool DigestSm3Stream(const std::string& path, std::string& hexOut, std::string& error,
                     ByteProgress& progress);

// Starts a plain SM3 context (no identity digest absorbed).
void StartPlainSm3(sm3_context& ctx);

}  // namespace tool
