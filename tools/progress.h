// SPDX-License-Identifier: Apache-2.0
// One line of progress on standard error, rewritten in place, for commands
// that run long.  It shows only when asked for and when standard error is a
// terminal, so pipes, files and scripts never see it; the line is cleared
// when the work ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace tool {

// True when standard error is a terminal.
bool StderrIsTerminal();

class ProgressLine {
  public:
    explicit ProgressLine(bool wanted);
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool Active() const { return active_; }
    // Rewrites the line; at most ten times a second unless `now` is set.
    void Show(const std::string& text, bool now = false);
    void Clear();

  private:
    bool active_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// Bytes of a stream: "LABEL: 12.0 MiB of 100.0 MiB (12%)" (the total is
// left out when it is not known, i.e. 0).
class ByteProgress {
  public:
    ByteProgress(bool wanted, std::string label, uint64_t total);
    void Add(std::size_t bytes);
    // Clears the line before the command prints its result.
    void Done() { line_.Clear(); }

  private:
    ProgressLine line_;
    std::string label_;
    uint64_t total_, done_ = 0;
};

// One long call (an RSA key generation): a helper thread shows the time
// spent until the object goes.
class WaitProgress {
  public:
    WaitProgress(bool wanted, std::string label);
    ~WaitProgress();
    WaitProgress(const WaitProgress&) = delete;
    WaitProgress& operator=(const WaitProgress&) = delete;

  private:
    ProgressLine line_;
    std::string label_;
    bool stop_ = false;
    std::thread ticker_;
};

// The size of a regular file, 0 for "-", pipes and anything unknown.
uint64_t InputSize(const std::string& path);

}  // namespace tool
