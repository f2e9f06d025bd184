// SPDX-License-Identifier: Apache-2.0
// MD5 and SHA-1 of a file through the library's re-exported md5_* and sha1_*
// functions (the digest command uses this for md5 and sha1).
#pragma once

#include <string>

#include "progress.h"

namespace tool {

// Streams the file ("-" is standard input) through md5_* (alg "md5") or
// sha1_* (alg "sha1") and writes the digest as lowercase hex to hexOut.
// False with `error` set for an unknown algorithm or a read error.  Every
// chunk read is counted in `progress`.
bool DigestLegacyStream(const std::string& alg, const std::string& path, std::string& hexOut,
                        std::string& error, ByteProgress& progress);

}  // namespace tool
