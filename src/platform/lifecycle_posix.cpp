// SPDX-License-Identifier: Apache-2.0
// The unload entry on POSIX systems: a library destructor, which runs at
// dlclose() of the shared library and at process exit.
#include "platform/lifecycle.h"

namespace hc::platform {
namespace {

__attribute__((destructor)) void RunUnloadHooksAtUnload() { RunUnloadHooks(); }

}  // namespace
}  // namespace hc::platform
