/*
 * Places each copy of a multi transformer by chaining path stages, and reads and writes its
 * settings as a "MUTR" chunk. The constructor fills every stage slot. describe moves counts,
 * stages and sources in one order for both reading and writing. clone builds a copy with its
 * stages copied and its placements reset to identity. update then recomputes every placement from
 * the time, so it has to run after a read or a clone before the placements describe the layout.
 */
#include "svg/repeaters/MultiTransformer.h"

#include <algorithm>
#include <cmath>

#include "core/Factory.h"

namespace tyx::svg {

class MultiTransformerCreator final : public core::CreatorFor<MultiTransformer> {};
static MultiTransformerCreator multiTransformerCreator;

namespace {
constexpr io::ChunkHeader multiTransformerHeader("MUTR", 1, 1);
constexpr double tiny = 1e-20;
} // namespace

MultiTransformer::MultiTransformer() {
    // Every slot gets its own path and envelope whatever stageCount is, so clone can copy into
    // each slot in place.
    for (auto& path : stagePaths)
        path = new vg::Path;
    for (auto& envelope : stageEnvelopes)
        envelope = math::Envelope::create();
}

// "MUTR", drawable data, source count, placement count, stageCount,
// timeStep, timeScale, per stage in use its path and its envelope inline,
// then per source a presence byte and a pointer record when present.
template <class Self, class Ar> bool MultiTransformer::describe(Self& self, Ar& ar) {
    // When writing these hold the current sizes; when reading they receive the stored counts
    // instead.
    uint64_t sourceCount = self.sources.size(), placementCount = self.instances.size();
    if (!ar.chunk(multiTransformerHeader) || !Drawable::fields(self, ar) ||
        !ar(sourceCount, placementCount, self.stageCount, self.timeStep, self.timeScale))
        return false;
    if constexpr (Ar::reading) {
        if (!withinLimit(sourceCount, maxSources, "source count", self.name()) ||
            !withinLimit(placementCount, maxPlacements, "multi transformer placement count", self.name()) ||
            !withinLimit(self.stageCount, maxStages, "multi transformer stage count", self.name()))
            return false;
        // Placements start as identity until update fills them.
        self.instances.assign(placementCount, math::Mat3::identity());
    }
    // The bound also applies when writing, where stageCount has not been through the read check.
    for (uint64_t k = 0; k < std::min(self.stageCount, maxStages); ++k)
        if (!inlineObject(ar, self.stagePaths[k]) || !inlineObject(ar, self.stageEnvelopes[k])) return false;
    return optionalSourceEntries(ar, self.sources, sourceCount);
}

TYX_DEFINE_FIELDS(MultiTransformer)

bool MultiTransformer::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool MultiTransformer::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> MultiTransformer::clone() const {
    core::Ref<MultiTransformer> copy(new MultiTransformer);
    copy->stageCount = std::min(stageCount, maxStages);
    copy->instances.assign(instances.size(), math::Mat3::identity());
    copy->timeStep = timeStep;
    copy->timeScale = timeScale;
    for (size_t k = 0; k < maxStages; ++k) {
        if (stagePaths[k]) copy->stagePaths[k]->copyFrom(*stagePaths[k]);
        if (stageEnvelopes[k]) copy->stageEnvelopes[k] = math::Envelope::copyEnvelope(*stageEnvelopes[k]);
    }
    copyTo(*copy);
    copy->adoptChildrenAsSources(Visible | Listed);
    return copy;
}

// A path without length keeps every stage at its start (the remainder by a
// zero length has no value).
void MultiTransformer::update(double time) {
    Node::update(time);
    if (instances.empty()) return;
    const uint64_t stages = std::min(stageCount, maxStages);
    double t = time * timeScale;
    for (math::Mat3& placement : instances) {
        math::Mat3 m;
        for (uint64_t k = 0; k < stages; ++k) {
            vg::Path* path = stagePaths[k].get();
            const math::Envelope* envelope = stageEnvelopes[k].get();
            if (!path || !envelope) continue;
            const double length = path->getLength();
            // The envelope gives a distance in path units, wrapped by the length: 23 on a path of
            // length 10 gives 3. fmod keeps the sign, so -3 stays -3.
            const double d = length < tiny ? 0 : std::fmod(envelope->evaluate(t), length);
            math::Vec2 p, q;
            path->getPointAtDistance(int64_t(path->commands().size()), float(d), p, q);
            const float theta = std::atan2(q.y, q.x);
            const float c = std::cos(theta), s = std::sin(theta);
            // Each stage is multiplied on the right, so stage k moves and turns within the frame
            // left by stages 0 to k-1.
            m = m * math::Mat3{{{c, -s, p.x}, {s, c, p.y}, {0, 0, 1}}};
        }
        placement = m;
        // Copy i is evaluated at time x timeScale + i x timeStep. With time 2, timeScale 0.5 and
        // timeStep 1, the first three copies get 1, 2 and 3.
        t += timeStep;
    }
}

} // namespace tyx::svg
