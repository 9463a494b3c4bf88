/*
 * Runs a watcher thread that sleeps on a condition variable while no frame is drawing, and waits
 * until started_ + limit_ while one is. begin and end update the shared state under mutex_ and
 * wake the thread. Past the deadline the thread prints one line and exits the process.
 */
#include "app/FrameGuard.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tyx::app {

FrameGuard::FrameGuard(double limitSeconds, std::string demoPath, std::FILE* out)
    : limitSeconds_(limitSeconds), demoPath_(std::move(demoPath)), out_(out) {
    // The negated test also catches NaN. No thread is started then, so begin, end and the
    // destructor find thread_ not joinable and return.
    if (!(limitSeconds > 0)) return;
    limit_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limitSeconds));
    thread_ = std::thread([this] { watch(); });
}

FrameGuard::~FrameGuard() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    // stopping_ is set under the lock before the wake-up, so the watcher cannot miss it between
    // its test and its wait.
    changed_.notify_all();
    thread_.join();
}

void FrameGuard::begin(double seconds, const std::string& running) {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        drawing_ = true;
        started_ = Clock::now();
        seconds_ = seconds;
        const size_t n = std::min(running.size(), labelSize - 1);
        std::memcpy(running_, running.data(), n);
        running_[n] = 0;
    }
    changed_.notify_all();
}

void FrameGuard::end() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        drawing_ = false;
    }
    changed_.notify_all();
}

void FrameGuard::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (!drawing_) {
            changed_.wait(lock);
            continue;
        }
        const Clock::time_point deadline = started_ + limit_;
        if (Clock::now() >= deadline) expire();
        // Woken early by end() or begin(); the loop looks again.
        changed_.wait_until(lock, deadline);
    }
}

void FrameGuard::expire() {
    std::fprintf(out_,
                 "tyxplay: \"%s\": the frame at %.3f s took longer than %g s (--frame-limit) while running %s; "
                 "a shader that never finishes, or more drawing than this computer can do?\n",
                 demoPath_.c_str(), seconds_, limitSeconds_, running_);
    // std::_Exit skips destructors and atexit handlers and need not flush streams, so the message
    // is flushed first.
    std::fflush(out_);
    std::_Exit(1);
}

} // namespace tyx::app
