// The process-wide debug-output channel (the stand-in for OutputDebugStringA).
// Nobody listens by default; then a line costs one atomic load.
#pragma once

namespace hc::platform {

// Writes one line to the channel: calls the listener, if any, on this thread
// (outside every lock of the channel).
void DebugOutput(const char* line);

}  // namespace hc::platform
