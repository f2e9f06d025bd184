// SPDX-License-Identifier: Apache-2.0
// The symmetric key classes by name, for the tests that drive key objects
// directly (below the exports).
#pragma once

#include <memory>

#include "cipher/key_classes.h"

namespace ctest {

enum class Cls { kAES, kDES, kDES3, kRC2, kRC4 };

// A new, unkeyed object of the class.
inline std::unique_ptr<CSecretKeyObj> Make(Cls c) {
    switch (c) {
        case Cls::kAES:
            return std::make_unique<CAESKeyObj>();
        case Cls::kDES:
            return std::make_unique<CDESKeyObj>();
        case Cls::kDES3:
            return std::make_unique<C3DESKeyObj>();
        case Cls::kRC2:
            return std::make_unique<CRC2KeyObj>();
        case Cls::kRC4:
            return std::make_unique<CRC4KeyObj>();
    }
    return nullptr;
}

}  // namespace ctest
