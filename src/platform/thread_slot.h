// SPDX-License-Identifier: Apache-2.0
// One pointer per thread, released by a given function when the thread ends.
// The stand-in for a thread_local object with a destructor, which the MinGW
// runtime runs after it has torn down the thread's storage (a heap corruption
// at every thread exit); the platform's own thread-exit callbacks are sound on
// every target: a POSIX thread key, a Windows fiber-local slot.
#pragma once

namespace hc::platform {

class ThreadSlot {
  public:
    using Release = void (*)(void* value);

    // Made once, at namespace or function scope (room for eight in the
    // library); `release` runs at the end of every thread whose value is not
    // null.  When the library is unloaded the slot is given back to the
    // system and `release` runs for every value still held (threads still
    // alive, and in a forked child the threads of the parent), so that
    // nothing stays behind; the slot then holds nothing.
    explicit ThreadSlot(Release release);
    ThreadSlot(const ThreadSlot&) = delete;
    ThreadSlot& operator=(const ThreadSlot&) = delete;

    // The calling thread's value; null before the thread's first Set.
    void* Get() const;
    // Sets the calling thread's value; false when the system refused.
    bool Set(void* value);

  private:
    unsigned long key_;
    bool valid_;
};

}  // namespace hc::platform
