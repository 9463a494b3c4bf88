#pragma once

#include <cstddef>

namespace tyx::svg {

// The memory of particle pools, counted against one budget for the whole
// process. A pool's size comes from a demo file: one record could ask for a
// million particles and a small file could hold thousands of such records,
// so each pool reserves its bytes here before it allocates, and a pool that
// would pass the budget is refused (the caller logs and fails).
//
// An object holds one reservation at a time; it is given back when the
// object is destroyed or reserves again. Single-threaded, like the scene.
class PoolReservation {
public:
    // Particle pools of all live objects together stay below this.
    static constexpr size_t budgetBytes = size_t(256) << 20;

    PoolReservation() = default;
    ~PoolReservation() { release(); }
    PoolReservation(const PoolReservation&) = delete;
    PoolReservation& operator=(const PoolReservation&) = delete;

    // Replaces this object's reservation with `bytes`. False, keeping the old
    // reservation, when the budget cannot hold the new one.
    bool reserve(size_t bytes);
    void release();
    size_t bytes() const { return bytes_; }

    // Bytes reserved by all live objects.
    static size_t bytesInUse() { return inUse_; }

private:
    size_t bytes_ = 0;
    static size_t inUse_;
};

} // namespace tyx::svg
