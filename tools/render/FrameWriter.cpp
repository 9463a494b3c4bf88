/*
 * Runs a pool of writer threads fed from a fixed set of frame buffers. The caller takes a slot
 * index from the free list and fills it; submit() then puts it on a ring of jobs. Each thread in
 * run() pops the oldest job, calls the write function outside the lock and returns the slot. One
 * mutex guards the free list, the ring and the failure state, and one condition variable wakes
 * both acquire() and idle writers. finish() sets the stop flag and joins the threads, which empty
 * the ring before they exit.
 */
#include "FrameWriter.h"

#include <pthread.h>

#include <algorithm>

namespace tyx::render {

FrameWriter::FrameWriter(int threads, size_t frameBytes, Write write, const cpu_set_t* cpus)
    : write_(std::move(write)) {
    threads = std::max(1, threads);
    // Each thread gets one buffer, plus two more; 3 threads give 5 buffers and a ring of 5 jobs.
    const int buffers = threads + 2;
    buffers_.resize(size_t(buffers));
    jobs_.resize(size_t(buffers));
    for (int i = 0; i < buffers; ++i) {
        buffers_[size_t(i)].resize(frameBytes);
        free_.push_back(i);
    }
    // The set is copied into each lambda, so the caller's set need not outlive the constructor;
    // the pointer is only tested for null there.
    const cpu_set_t set = cpus ? *cpus : cpu_set_t{};
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this, set, cpus] {
            // A GL driver may tie the thread that made its context to a few
            // cores; threads started from it inherit that. Writers get the
            // whole machine back.
            if (cpus) pthread_setaffinity_np(pthread_self(), sizeof set, &set);
            run();
        });
}

FrameWriter::~FrameWriter() {
    std::string ignored;
    finish(ignored);
}

int FrameWriter::acquire() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !free_.empty(); });
    const int slot = free_.back();
    free_.pop_back();
    return slot;
}

void FrameWriter::submit(int slot, long frame) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failed_) {
            free_.push_back(slot);
        } else {
            pushJob({slot, frame});
        }
    }
    changed_.notify_all();
}

void FrameWriter::release(int slot) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(slot);
    }
    changed_.notify_all();
}

bool FrameWriter::failed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
}

bool FrameWriter::finish(std::string& error) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
    threads_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_) error = error_;
    return !failed_;
}

int FrameWriter::imageThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    // A core count of 0 (unknown) gives 2; 16 cores give 8.
    return int(std::clamp(cores, 2u, 8u));
}

void FrameWriter::run() {
    std::string error;
    for (;;) {
        Job job{};
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || jobCount_ > 0; });
            // A stop with jobs still queued keeps the thread writing until the ring is empty.
            if (jobCount_ == 0) return;
            job = popJob();
        }
        // Runs unlocked, so that other writers and acquire() go on meanwhile; `error` belongs to
        // this thread.
        const bool written = write_(job.frame, buffers_[size_t(job.slot)].data(), error);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            free_.push_back(job.slot);
            // Only the first failure's message is kept.
            if (!written && !failed_) {
                failed_ = true;
                error_ = error;
            }
            // Frames still queued behind a failure are not written.
            if (failed_)
                while (jobCount_ > 0)
                    free_.push_back(popJob().slot);
        }
        changed_.notify_all();
    }
}

void FrameWriter::pushJob(Job job) {
    // Only buffers of the pool come back (one job each): the ring is never
    // full, unless a caller hands in a buffer twice.
    if (jobCount_ == jobs_.size()) return;
    // The tail wraps: with 5 slots, first 3 and count 4, the job goes to slot 2.
    jobs_[(firstJob_ + jobCount_) % jobs_.size()] = job;
    ++jobCount_;
}

FrameWriter::Job FrameWriter::popJob() {
    const Job job = jobs_[firstJob_];
    firstJob_ = (firstJob_ + 1) % jobs_.size();
    --jobCount_;
    return job;
}

} // namespace tyx::render
