/*
 * Watches frames through a ring of slots guarded by one mutex, while a background thread sleeps on
 * a condition variable until the oldest frame's deadline. begin fills a slot and end retires the
 * oldest one. pause and resume shift the start times by the paused span, so paused time does not
 * count. When the oldest frame passes its deadline, expire writes one line and ends the process.
 * Without a positive limit no thread starts, and every public call returns at its first check.
 */
#include "demo/FrameWatchdog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tyx::demo {

FrameWatchdog::FrameWatchdog(double limitSeconds, std::string program, std::string demoPath, std::FILE* out)
    : limitSeconds_(limitSeconds), program_(std::move(program)), demoPath_(std::move(demoPath)), out_(out) {
    // The negated test also turns off watching for a NaN limit.
    if (!(limitSeconds > 0)) return;
    limit_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limitSeconds));
    // The thread starts last, after limit_ is set, because watch reads it.
    thread_ = std::thread([this] { watch(); });
}

FrameWatchdog::~FrameWatchdog() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so watch cannot miss it between its check and its wait.
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void FrameWatchdog::begin(double seconds, const std::string& running) {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // More frames in flight than slots: the oldest one stays watched,
        // the newest slot takes the new frame.
        const int slot = (first_ + std::min(count_, slotCount - 1)) % slotCount;
        Frame& frame = frames_[size_t(slot)];
        frame.started = Clock::now();
        frame.seconds = seconds;
        const size_t n = std::min(running.size(), labelSize - 1);
        std::memcpy(frame.running, running.data(), n);
        frame.running[n] = 0;
        count_ = std::min(count_ + 1, slotCount);
    }
    changed_.notify_all();
}

void FrameWatchdog::end() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An end with no frame in flight is ignored.
        if (count_ == 0) return;
        first_ = (first_ + 1) % slotCount;
        --count_;
    }
    changed_.notify_all();
}

void FrameWatchdog::pause() {
    if (!thread_.joinable()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (paused_) return;
    paused_ = true;
    pausedAt_ = Clock::now();
}

void FrameWatchdog::resume() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!paused_) return;
        paused_ = false;
        const Clock::duration paused = Clock::now() - pausedAt_;
        // Moving each in-flight start forward by the paused span moves its deadline by the same
        // amount.
        for (int i = 0; i < count_; ++i)
            frames_[size_t((first_ + i) % slotCount)].started += paused;
    }
    changed_.notify_all();
}

void FrameWatchdog::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        // With nothing to time, the wait has no deadline until a call changes the state.
        if (count_ == 0 || paused_) {
            changed_.wait(lock);
            continue;
        }
        const Frame& oldest = frames_[size_t(first_)];
        const Clock::time_point deadline = oldest.started + limit_;
        if (Clock::now() >= deadline) expire(oldest);
        // Woken early by end() or begin(); the loop looks again.
        changed_.wait_until(lock, deadline);
    }
}

void FrameWatchdog::expire(const Frame& frame) {
    std::fprintf(out_,
                 "%s: \"%s\": the frame at %.3f s took longer than %g s (--frame-limit) while running %s; "
                 "a shader that never finishes, or more drawing than this computer can do?\n",
                 program_.c_str(), demoPath_.c_str(), frame.seconds, limitSeconds_, frame.running);
    std::fflush(out_);
    // _Exit skips destructors and atexit handlers, so no clean-up waits on the driver.
    std::_Exit(1);
}

} // namespace tyx::demo
