#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace tyx::app {

// Ends the player when one frame draws for far too long. A shader caught in
// an endless loop, or a scene that asks for more drawing than the computer
// can give, cannot be interrupted inside the GL driver: the window would
// stop answering, the music play on under a frozen picture, and Escape never
// be read. This guard's own thread notices instead: when a frame has been
// drawing for longer than the limit it writes one line to standard error
// naming the demo file, the frame's time and what the frame was running, and
// ends the process with exit status 1 at once (no clean-up: the driver's
// threads are busy and would not let go).
class FrameGuard {
public:
    static constexpr double defaultLimit = 20; // seconds
    static constexpr size_t labelSize = 120;

    // `limitSeconds` <= 0: no guarding (begin and end do nothing).
    FrameGuard(double limitSeconds, std::string demoPath, std::FILE* out = stderr);
    ~FrameGuard();
    FrameGuard(const FrameGuard&) = delete;
    FrameGuard& operator=(const FrameGuard&) = delete;

    // The frame at music time `seconds` starts drawing; `running` says what
    // it runs (such as the custom shader effect "ripple"), cut to
    // labelSize - 1 bytes. Allocates nothing.
    void begin(double seconds, const std::string& running);
    // The frame begun last is on the screen.
    void end();

private:
    using Clock = std::chrono::steady_clock;

    Clock::duration limit_{};
    double limitSeconds_ = 0;
    std::string demoPath_;
    std::FILE* out_;
    bool drawing_ = false;
    bool stopping_ = false;
    Clock::time_point started_{};
    double seconds_ = 0;
    char running_[labelSize] = {};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;

    void watch();
    [[noreturn]] void expire();
};

} // namespace tyx::app
