#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace tyx::demo {

// Stops a program whose frame never finishes. A shader caught in a long or
// endless loop, or a scene that asks for more drawing than the computer can
// give, cannot be interrupted inside a GL driver: the thread that waits for
// it waits for ever (a window stops answering, the music plays on under a
// frozen picture). This watchdog's own thread notices instead:
// when a frame has been drawing for longer than the limit, it writes one
// line to standard error naming the demo file, the frame's time and what
// the frame was running (such as a custom shader effect's name), and ends
// the process with exit status 1 at once (no clean-up: the GL driver's
// threads are busy and would not let go).
//
// A frame is watched from begin() (after the scene updates that lead up to
// it) to end() (its pixels are in), less the pauses; up to `slotCount`
// frames may be in flight, the oldest being ended first.
class FrameWatchdog {
public:
    static constexpr int slotCount = 4;
    static constexpr size_t labelSize = 120;

    // `limitSeconds` <= 0: no watching (begin and end do nothing). The line
    // starts with `program` (the command's name).
    FrameWatchdog(double limitSeconds, std::string program, std::string demoPath, std::FILE* out = stderr);
    ~FrameWatchdog();
    FrameWatchdog(const FrameWatchdog&) = delete;
    FrameWatchdog& operator=(const FrameWatchdog&) = delete;

    // The frame at `seconds` starts drawing; `running` says what it runs
    // ("the custom shader effect \"ripple\""), cut to labelSize - 1 bytes.
    void begin(double seconds, const std::string& running);
    // The oldest frame begun is finished.
    void end();
    // Stops the clock of the frames in flight while the caller does work of
    // no frame's own (running scene updates, waiting for a writer to take a
    // frame), and starts it again; the time between does not count.
    void pause();
    void resume();

    // pause() for as long as it lives; a null watchdog does nothing.
    class Pause {
    public:
        explicit Pause(FrameWatchdog* watchdog) : watchdog_(watchdog) {
            if (watchdog_) watchdog_->pause();
        }
        ~Pause() {
            if (watchdog_) watchdog_->resume();
        }
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        FrameWatchdog* watchdog_;
    };

private:
    using Clock = std::chrono::steady_clock;
    struct Frame {
        Clock::time_point started;
        double seconds = 0;
        char running[labelSize] = {};
    };

    Clock::duration limit_{};
    double limitSeconds_ = 0;
    std::string program_;
    std::string demoPath_;
    std::FILE* out_;
    std::array<Frame, slotCount> frames_{};
    int first_ = 0;
    int count_ = 0;
    bool stopping_ = false;
    bool paused_ = false;
    Clock::time_point pausedAt_{};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;

    void watch();
    [[noreturn]] void expire(const Frame& frame);
};

} // namespace tyx::demo
