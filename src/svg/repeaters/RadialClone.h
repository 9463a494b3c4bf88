#pragma once

#include <numbers>

#include "svg/Drawable.h"
#include "svg/repeaters/Sources.h"

namespace tyx::svg {

// Draws its sources at `count` points on a circle of `radius`, from
// `startAngle` towards `endAngle` (radians; clockwise on the y-down surface),
// each copy turned to point away from the centre. With radius 0 every copy
// stands unturned at the centre.
//
// Stream: "RADC" v1.1 (any version read); layout in RadialClone::describe.
// A count above maxPlacements fails the read; the placements are rebuilt
// after reading.
class RadialClone : public Drawable, public SourceHolder {
public:
    RadialClone();
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(RadialClone);
    // Same layout, sources shared.
    core::Ref<Node> clone() const override;
    // Every source at every placement, placements in the outer loop.
    void draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) override;
    // Rebuilds the placements; localBounds becomes (-1, -1)-(1, 1).
    void computeBounds() override;
    void prepare(vg::Context& context) override;
    void releaseLinks() override;
    void collectSources(std::vector<Node*>& out) const override;

    std::vector<core::Ref<Drawable>> sources;
    // Placements; min(count, maxPlacements) are built.
    uint64_t count = 1;
    float startAngle = 0;
    float endAngle = 2 * std::numbers::pi_v<float>;
    float radius = 0;
    // One placement per position, built by computeBounds().
    std::vector<math::Mat3> instances;
};

} // namespace tyx::svg
