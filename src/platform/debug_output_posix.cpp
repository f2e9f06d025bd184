// SPDX-License-Identifier: Apache-2.0
// POSIX systems have no process debug-output service: the lines reach only the
// listener of hostcrypt_set_debug_listener.
#include "platform/debug_channel.h"

namespace hc::platform {

void SystemDebugOutput(const char* line) { (void)line; }

}  // namespace hc::platform
