#pragma once

#include "svg/Drawable.h"
#include "svg/repeaters/Sources.h"

namespace tyx::svg {

// Draws its sources on a grid of `columns` x `rows` cells centred on the
// origin, `cellSpacing` apart, filled row by row.
//
// Stream: "GRDC" v1.1 (any version read); layout in GridClone::describe.
// More than maxPlacements cells fail the read; reading empties the
// placements so that the first draw rebuilds them. localBounds is left as
// it is.
class GridClone : public Drawable, public SourceHolder {
public:
    GridClone();
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(GridClone);
    // Same layout, sources shared.
    core::Ref<Node> clone() const override;
    // Rebuilds the placements first when there are none.
    void draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) override;
    // Rebuilds the placements: none when columns or rows are not positive or
    // their product is above maxPlacements.
    void computeBounds() override;
    void prepare(vg::Context& context) override;
    void releaseLinks() override;
    void collectSources(std::vector<Node*>& out) const override;

    // The number of cells the grid lays out: columns x rows, or 0 when
    // either is not positive or the product is above maxPlacements.
    uint64_t cellCount() const;

    math::Vec2 cellSpacing{1, 1};
    int32_t columns = 1;
    int32_t rows = 1;
    std::vector<math::Mat3> instances;
    std::vector<core::Ref<Drawable>> sources;
};

} // namespace tyx::svg
