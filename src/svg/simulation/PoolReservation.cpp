/*
 * Counts each object's pool bytes against one process-wide total; reserve takes away the object's
 * own old bytes first, so reserving again replaces instead of adding.
 */
#include "svg/simulation/PoolReservation.h"

namespace tyx::svg {

size_t PoolReservation::inUse_ = 0;

bool PoolReservation::reserve(size_t bytes) {
    const size_t others = inUse_ - bytes_;
    if (bytes > budgetBytes - others) return false;
    inUse_ = others + bytes;
    bytes_ = bytes;
    return true;
}

void PoolReservation::release() {
    inUse_ -= bytes_;
    bytes_ = 0;
}

} // namespace tyx::svg
