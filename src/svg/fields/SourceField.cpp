/*
 * Draws and prepares the sources under a ReplicaScope on busy_, so a call that re-enters through a
 * cycle returns at once and the walk stops when the scope grants no further copy. Each drawn copy
 * is placed by the subclass's sourceToField and copyPlacement.
 */
#include "svg/fields/SourceField.h"

#include "svg/fields/ReplicaScope.h"

namespace tyx::svg {

void SourceField::draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) {
    ReplicaScope scope(busy_);
    if (!scope.entered()) return;
    NodeTransform copy = transform;
    for (const auto& source : sources) {
        if (!source || !source->hasFlag(Enabled)) continue;
        const NodeTransform& own = source->transform();
        const math::Mat3 toField = sourceToField(transform, own);
        math::Mat3 placement;
        if (!copyPlacement(toField, source->localBounds(), placement)) continue;
        if (!scope.take()) break;
        // The paint matrices come from the source, not the field; only the world matrix carries
        // the copy's placement.
        copy.fillPaintWorldMatrix = own.fillPaintWorldMatrix;
        copy.strokePaintWorldMatrix = own.strokePaintWorldMatrix;
        copy.worldMatrix = toField * placement;
        source->draw(context, viewMatrix, copy);
    }
}

void SourceField::computeBounds() {
    math::Box2 bounds;
    for (const auto& source : sources) {
        if (!source) continue;
        source->setFlag(flagsSourcesLose_, false);
        bounds.add(source->localBounds());
    }
    setLocalBounds(bounds);
}

void SourceField::prepare(vg::Context& context) {
    ReplicaScope scope(busy_);
    if (!scope.entered()) return;
    for (const auto& source : sources)
        if (source && scope.take()) source->prepare(context);
}

void SourceField::releaseLinks() {
    // Cleared before the base release, so the field stops holding its sources.
    sources.clear();
    Drawable::releaseLinks();
}

} // namespace tyx::svg
