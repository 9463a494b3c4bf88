#pragma once

#include <iosfwd>
#include <span>
#include <vector>

#include "core/Object.h"

namespace tyx::vg {

// Dash lengths of a stroke, in path units, alternately on and off and
// starting with on. The dashed stroke builder repeats them along the path.
class DashPattern : public core::Object {
public:
    DashPattern();
    ~DashPattern() override;

    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;

    // With true recomputes totalLength() and raises dashChanged(); with false
    // only lowers dashChanged() (the stroke builder's "used it" mark).
    void update(bool changed);
    // A new pattern (reference count 0); the lengths are copied only when
    // there are at least two of them.
    DashPattern* clone() const;

    const std::vector<float>& dashLengths() const { return dashLengths_; }
    // Replaces the lengths and calls update(true).
    void setDashLengths(std::span<const float> lengths);
    // Sum of the lengths, clamped to FLT_MAX.
    float totalLength() const { return totalLength_; }
    // Raised by reading, cloning and update(true): geometry built with the
    // pattern is stale while it is set.
    bool dashChanged() const { return dashChanged_; }
    // Whether the dashed builder can walk this pattern: at least one length,
    // every length finite and not negative, total at least 0.01.
    bool usable() const;

private:
    std::vector<float> dashLengths_;
    float totalLength_ = 0;
    bool dashChanged_ = false;
};

} // namespace tyx::vg
