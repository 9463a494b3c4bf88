#pragma once

#include <sched.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tyx::render {

// Writes frames on threads of its own while the caller renders the next
// ones. The caller takes a free frame buffer with acquire(), fills it and
// hands it back with submit(); a writer thread calls `write` on it and
// returns the buffer to the pool. With one thread frames are written in the
// order submitted (a video stream); with more, in any order (numbered
// files). The pool holds threads + 2 buffers, allocated once: acquire()
// waits while all are taken, which bounds memory whatever the speed of the
// writers.
//
// `write` runs on a writer thread; it returns false with a message to stop
// the run: later frames are dropped, failed() turns true and finish() gives
// the first message.
class FrameWriter {
public:
    using Write = std::function<bool(long frame, const uint8_t* rgba, std::string& error)>;

    // `cpus`: the set the writer threads run on (the process's set as it was
    // before any library narrowed the calling thread's); null: inherited.
    FrameWriter(int threads, size_t frameBytes, Write write, const cpu_set_t* cpus = nullptr);
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // A free buffer of frameBytes bytes, waiting for one if need be.
    int acquire();
    uint8_t* data(int slot) { return buffers_[size_t(slot)].data(); }
    // Queues the buffer's frame for writing.
    void submit(int slot, long frame);
    // Gives an acquired buffer back unwritten.
    void release(int slot);
    // Whether a write has failed.
    bool failed();
    // Waits for every queued frame and stops the threads. False with the
    // first write's error.
    bool finish(std::string& error);

    // Writer threads for numbered image files on this machine.
    static int imageThreads();

private:
    struct Job {
        int slot;
        long frame;
    };

    Write write_;
    std::vector<std::vector<uint8_t>> buffers_;
    std::vector<int> free_;
    // The queue of jobs: a ring as long as the pool (every job holds a
    // buffer), so that the frame loop allocates nothing.
    std::vector<Job> jobs_;
    size_t firstJob_ = 0;
    size_t jobCount_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
    bool failed_ = false;
    std::string error_;

    void run();
    void pushJob(Job job);
    Job popJob();
};

} // namespace tyx::render
