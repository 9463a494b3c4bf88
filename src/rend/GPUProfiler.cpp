#include "rend/GPUProfiler.h"

#include <utility>

namespace tyx::rend {

GPUProfiler::GPUProfiler(std::string name) : name_(std::move(name)) {
    for (auto& query : queries_) {
        query = new Query(QueryKind::TimeElapsed);
        query->initiate();
    }
}

void GPUProfiler::begin() {
    previous_ = current_;
    current_ = (current_ + 1) % queryCount;
    // A query still unread when its slot comes round loses its frame.
    pending_[size_t(current_)] = false;
    queries_[size_t(current_)]->begin();
}

bool GPUProfiler::end() {
    if (current_ < 0) return false;
    queries_[size_t(current_)]->end();
    bool read = false;
    // The other slots, oldest frame first; a GPU finishes them in order, so
    // the first one not ready ends the walk.
    for (int32_t step = 1; step < queryCount; ++step) {
        const auto slot = size_t((current_ + step) % queryCount);
        if (!pending_[slot]) continue;
        if (!queries_[slot]->resultAvailable()) break;
        result_ = queries_[slot]->getResult64bit();
        pending_[slot] = false;
        read = true;
    }
    pending_[size_t(current_)] = true;
    return read;
}

} // namespace tyx::rend
