// SPDX-License-Identifier: Apache-2.0
// The library's locks around fork(): a child process starts with one thread
// (the one that forked), so a lock that another thread held at the fork would
// stay held in the child for good.  Each part of the library that has locks
// registers them here; before a fork the forking thread takes every one of
// them, after it the parent releases them and the child resets them, so that
// both start with every lock free and every guarded structure consistent.
// Windows has no fork: nothing is registered there.
#pragma once

namespace hc::platform {

// The order in which the library's own code nests its locks (a single-call
// export holds the operation lock while it creates a record and draws random
// bytes): the fork takes them in this order, so it waits for the holders
// instead of meeting one halfway.
enum class ForkLockOrder { kOperationLock, kRegistry, kThreadSlots, kCount };

using ForkHook = void (*)();

// Registers the hooks of one part: `acquire` before a fork, `releaseParent`
// in the parent and `releaseChild` in the child after it (the parts in the
// reverse order).  Once per order; a second registration is ignored.  Safe to
// call from any thread.
void RegisterForkLock(ForkLockOrder order, ForkHook acquire, ForkHook releaseParent,
                      ForkHook releaseChild);

}  // namespace hc::platform
