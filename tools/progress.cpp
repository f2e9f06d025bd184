// SPDX-License-Identifier: Apache-2.0
#include "progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace tool {
namespace {

std::string Mebibytes(uint64_t bytes) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return buf;
}

// The ticker thread waits on this between updates so that it stops at once.
std::mutex g_tickMutex;
std::condition_variable g_tick;

}  // namespace

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

ProgressLine::ProgressLine(bool wanted) : active_(wanted && StderrIsTerminal()) {}

void ProgressLine::Show(const std::string& text, bool now) {
    if (!active_) return;
    const auto t = std::chrono::steady_clock::now();
    if (!now && shown_ && t - last_ < std::chrono::milliseconds(100)) return;
    last_ = t;
    shown_ = true;
    // Carriage return, the text, and "erase to the end of the line".
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
}

void ProgressLine::Clear() {
    if (!active_ || !shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

ByteProgress::ByteProgress(bool wanted, std::string label, uint64_t total)
    : line_(wanted), label_(std::move(label)), total_(total) {}

void ByteProgress::Add(std::size_t bytes) {
    if (!line_.Active()) return;
    done_ += bytes;
    std::string text = label_ + ": " + Mebibytes(done_);
    if (total_ != 0) {
        const unsigned percent =
            static_cast<unsigned>(done_ >= total_ ? 100 : done_ * 100 / total_);
        text += " of " + Mebibytes(total_) + " (" + std::to_string(percent) + "%)";
    }
    line_.Show(text);
}

WaitProgress::WaitProgress(bool wanted, std::string label)
    : line_(wanted), label_(std::move(label)) {
    if (!line_.Active()) return;
    ticker_ = std::thread([this] {
        const auto start = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(g_tickMutex);
        while (!stop_) {
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            char buf[32];
            std::snprintf(buf, sizeof buf, " (%.1f s)", seconds);
            line_.Show(label_ + buf, true);
            g_tick.wait_for(lock, std::chrono::milliseconds(200));
        }
    });
}

WaitProgress::~WaitProgress() {
    if (ticker_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(g_tickMutex);
            stop_ = true;
        }
        g_tick.notify_all();
        ticker_.join();
    }
}

uint64_t InputSize(const std::string& path) {
    struct stat st {};
    if (path == "-" || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<uint64_t>(st.st_size);
}

}  // namespace tool
