// SPDX-License-Identifier: Apache-2.0
// The process-wide debug-output channel.  On Windows every line also goes to
// OutputDebugStringA, as a debugger expects; elsewhere nobody listens by
// default, and then a line costs one atomic load.
#pragma once

namespace hc::platform {

// Writes one line to the channel: to the operating system's debug output, and
// to the listener, if any, on this thread (outside every lock of the channel).
void DebugOutput(const char* line);

// The operating system's own debug output: OutputDebugStringA on Windows
// (debug_output_windows.cpp); POSIX systems have none (debug_output_posix.cpp).
void SystemDebugOutput(const char* line);

}  // namespace hc::platform
