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
    queries_[size_t(current_)]->begin();
}

bool GPUProfiler::end() {
    if (current_ < 0) return false;
    queries_[size_t(current_)]->end();
    if (previous_ < 0) return false;
    result_ = queries_[size_t(previous_)]->getResult64bit();
    return true;
}

} // namespace tyx::rend
