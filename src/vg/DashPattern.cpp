/*
 * Keeps a stroke's dash lengths with their cached sum and a change flag, and streams them as a
 * "DASH" chunk that holds the length list. Reading, setDashLengths and clone each end with
 * update(true), so totalLength() follows the list they leave.
 */
#include "vg/DashPattern.h"

#include <cfloat>
#include <cmath>

#include "core/Factory.h"
#include "io/Archive.h"

namespace tyx::vg {

class DashPatternCreator final : public core::CreatorFor<DashPattern> {};
static DashPatternCreator dashPatternCreator;

namespace {

constexpr io::ChunkHeader dashHeader("DASH", 1, 1);

// One template serves both Reader and Writer, so the two directions handle the same header and
// list in the same order.
template <class Self, class Ar> bool dashFields(Self& lengths, Ar& ar) {
    return ar.header(dashHeader) && ar.list(lengths);
}

} // namespace

DashPattern::DashPattern() = default;
DashPattern::~DashPattern() = default;

bool DashPattern::readFromStream(std::istream& in) {
    io::Reader ar(in);
    const bool ok = dashFields(dashLengths_, ar);
    // This runs even when the read fails, so the total matches the lengths as they stand after it.
    update(true);
    return ok;
}

bool DashPattern::writeToStream(std::ostream& out) const {
    io::Writer ar(out);
    return dashFields(dashLengths_, ar);
}

void DashPattern::update(bool changed) {
    if (!changed) {
        dashChanged_ = false;
        return;
    }
    // The sum is taken in double and then clamped. Two lengths of 3e38 give 6e38, which is stored
    // as FLT_MAX instead of infinity. A NaN length survives the clamp as NaN, and usable() rejects
    // it.
    double sum = 0;
    for (float length : dashLengths_)
        sum += length;
    totalLength_ = sum > FLT_MAX ? FLT_MAX : sum < -FLT_MAX ? -FLT_MAX : float(sum);
    dashChanged_ = true;
}

DashPattern* DashPattern::clone() const {
    auto* copy = new DashPattern();
    if (dashLengths_.size() >= 2) copy->dashLengths_ = dashLengths_;
    copy->update(true);
    return copy;
}

void DashPattern::setDashLengths(std::span<const float> lengths) {
    dashLengths_.assign(lengths.begin(), lengths.end());
    update(true);
}

bool DashPattern::usable() const {
    if (dashLengths_.empty()) return false;
    for (float length : dashLengths_)
        if (!std::isfinite(length) || length < 0) return false;
    return std::isfinite(totalLength_) && totalLength_ >= 0.01f;
}

} // namespace tyx::vg
