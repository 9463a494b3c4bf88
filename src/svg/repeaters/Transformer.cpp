/*
 * Holds what the transformers share: drawing every source at every placement, bounding and
 * preparing them, reporting them to the loop check, and building default envelopes. This file only
 * reads the placements in instances. Here the source list changes only in releaseLinks and
 * adoptChildrenAsSources.
 */
#include "svg/repeaters/Transformer.h"

namespace tyx::svg {

// Until computeBounds runs, the bounds are a box of half-size 1 around the origin.
Transformer::Transformer() { setLocalBounds(math::Box2({-1, -1}, {1, 1})); }

void Transformer::draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) {
    drawSourcesAtPlacements(sources, instances, context, viewMatrix, transform);
}

// Only the min and max corners are mapped: a turned copy's box is not the
// box of its turned outline, but the layout is what matters for culling.
void Transformer::computeBounds() {
    // With no sources or no placements, this default-constructed box is stored as is.
    math::Box2 bounds;
    for (const auto& source : sources) {
        if (!source) continue;
        boundSource(*source);
        const math::Box2& b = source->localBounds();
        for (const math::Mat3& placement : instances) {
            bounds.add(placement.transformPoint(b.min));
            bounds.add(placement.transformPoint(b.max));
        }
    }
    setLocalBounds(bounds);
}

void Transformer::prepare(vg::Context& context) { prepareSources(sources, context); }

void Transformer::releaseLinks() {
    sources.clear();
    Drawable::releaseLinks();
}

void Transformer::collectSources(std::vector<Node*>& out) const { collectSourceNodes(sources, out); }

// Clearing first makes a repeat call rebuild the list instead of appending to it. Children that
// are not drawables are skipped, and sources follow the order of the child list.
void Transformer::adoptChildrenAsSources(uint64_t clearedFlags) {
    sources.clear();
    for (Node* child = firstChild(); child; child = child->nextSibling())
        if (auto* drawable = dynamic_cast<Drawable*>(child)) {
            drawable->setFlag(clearedFlags, false);
            sources.emplace_back(drawable);
        }
}

core::Ref<math::Envelope> rampEnvelope(double a, double b) {
    core::Ref<math::Envelope> envelope(math::Envelope::create());
    math::EnvelopeKey key;
    key.shape = math::KeyShape::Tcb;
    key.value = a;
    envelope->addKey(key);
    key.time = 1;
    key.value = b;
    envelope->addKey(key);
    // Repeat on both sides makes times outside 0 to 1 cycle through the ramp.
    envelope->setPreBehavior(math::EnvelopeBehavior::Repeat);
    envelope->setPostBehavior(math::EnvelopeBehavior::Repeat);
    return envelope;
}

core::Ref<math::Envelope> constantEnvelope(double c) {
    core::Ref<math::Envelope> envelope(math::Envelope::create());
    math::EnvelopeKey key;
    key.shape = math::KeyShape::Tcb;
    key.value = c;
    envelope->addKey(key);
    return envelope;
}

} // namespace tyx::svg
