#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/Object.h"
#include "core/Ref.h"
#include "rend/Query.h"

namespace tyx::rend {

// GPU time per frame from a ring of three timer queries. The end of a frame
// reads the earlier frames' queries whose results are ready, never waiting
// for the GPU: a frame whose query is not ready by the time its slot comes
// round again goes unmeasured. Needs a current GL context from construction
// on.
class GPUProfiler : public core::Object {
public:
    static constexpr int queryCount = 3;

    explicit GPUProfiler(std::string name = {});

    void begin();
    // Ends the frame's query and reads those of earlier frames that are
    // ready, oldest first (result() is then the newest of them). Returns
    // whether a result was read.
    bool end();

    // Nanoseconds of the last completed measurement (0 before the first).
    uint64_t result() const { return result_; }
    int32_t current() const { return current_; }
    int32_t previous() const { return previous_; }
    const std::string& name() const { return name_; }

private:
    std::array<core::Ref<Query>, queryCount> queries_;
    std::array<bool, queryCount> pending_{}; // ended and not yet read
    int32_t current_ = -1;
    int32_t previous_ = -1;
    uint64_t result_ = 0;
    std::string name_;
};

} // namespace tyx::rend
