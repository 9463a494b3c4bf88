#pragma once

#include <cstdint>
#include <vector>

#include "svg/Drawable.h"

namespace tyx::svg {

// A field that draws its sources (drawables elsewhere in the scene, not
// owned) again, each copy placed by the field: the walk over the sources,
// the guard against cycles and runaway copies, and the bounds are shared;
// what a copy looks like is the subclass's.
class SourceField : public Drawable {
public:
    // Each enabled source drawn once with its copy's placement; sources whose
    // copy is skipped are not drawn.
    void draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) override;
    // The union of the sources' local bounds; the sources lose the flags the
    // subclass names (the field draws them).
    void computeBounds() override;
    void prepare(vg::Context& context) override;
    void releaseLinks() override;

    // The placement of the copy of a source whose geometry has `bounds` and
    // is drawn with `sourceToField`: the matrix to apply before it, or false
    // when the copy is skipped.
    virtual bool copyPlacement(const math::Mat3& sourceToField, const math::Box2& bounds,
                               math::Mat3& placement) const = 0;

    std::vector<core::Ref<Drawable>> sources;

protected:
    explicit SourceField(uint64_t flagsSourcesLose) : flagsSourcesLose_(flagsSourcesLose) {}

    // The matrix that takes a source's geometry into the field's world
    // space, before its copy's placement. The order differs between fields
    // and stays as each has always composed it.
    virtual math::Mat3 sourceToField(const NodeTransform& field, const NodeTransform& source) const = 0;

private:
    uint64_t flagsSourcesLose_;
    bool busy_ = false; // drawing or preparing: a source that leads back here is not entered again
};

} // namespace tyx::svg
