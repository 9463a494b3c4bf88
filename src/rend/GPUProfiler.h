#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/Object.h"
#include "core/Ref.h"
#include "rend/Query.h"

namespace tyx::rend {

// GPU time per frame from a ring of three timer queries. The value read at
// the end of frame n is the time of frame n - 1, so the frame just submitted
// is never waited for. Needs a current GL context from construction on.
class GPUProfiler : public core::Object {
public:
    static constexpr int queryCount = 3;

    explicit GPUProfiler(std::string name = {});

    void begin();
    // Ends the frame's query and reads the previous frame's, when there is one.
    // Returns whether a result was read.
    bool end();

    // Nanoseconds of the last completed measurement (0 before the first).
    uint64_t result() const { return result_; }
    int32_t current() const { return current_; }
    int32_t previous() const { return previous_; }
    const std::string& name() const { return name_; }

private:
    std::array<core::Ref<Query>, queryCount> queries_;
    int32_t current_ = -1;
    int32_t previous_ = -1;
    uint64_t result_ = 0;
    std::string name_;
};

} // namespace tyx::rend
