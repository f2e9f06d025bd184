// SPDX-License-Identifier: Apache-2.0
// Windows has no fork: no lock needs taking around one.
#include "platform/fork_locks.h"

namespace hc::platform {

void RegisterForkLock(ForkLockOrder order, ForkHook acquire, ForkHook releaseParent,
                      ForkHook releaseChild) {
    (void)order;
    (void)acquire;
    (void)releaseParent;
    (void)releaseChild;
}

}  // namespace hc::platform
