// SPDX-License-Identifier: Apache-2.0
// Windows: each line goes to OutputDebugStringA, where a debugger or a
// debug-output viewer reads it.  Without one attached the call costs little.
#include <windows.h>

#include "platform/debug_channel.h"

namespace hc::platform {

void SystemDebugOutput(const char* line) {
    if (line != nullptr) OutputDebugStringA(line);
}

}  // namespace hc::platform
