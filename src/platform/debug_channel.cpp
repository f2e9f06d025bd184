#include "platform/debug_channel.h"

#include <atomic>
#include <mutex>

#include "hostcrypt/debug.h"

namespace hc::platform {
namespace {

struct Listener {
    hostcrypt_debug_listener fn;
    void* user;
};

std::atomic<bool> g_listening{false};
std::mutex g_listenerMutex;
Listener g_listener{nullptr, nullptr};

}  // namespace

void DebugOutput(const char* line) {
    SystemDebugOutput(line);
    if (!g_listening.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> hold(g_listenerMutex);
    if (g_listener.fn != nullptr && line != nullptr) g_listener.fn(line, g_listener.user);
}

}  // namespace hc::platform

extern "C" HOSTCRYPT_API void hostcrypt_set_debug_listener(hostcrypt_debug_listener listener,
                                                           void* user) {
    std::lock_guard<std::mutex> hold(hc::platform::g_listenerMutex);
    hc::platform::g_listener = {listener, user};
    hc::platform::g_listening.store(listener != nullptr, std::memory_order_release);
}
