#pragma once

#include <array>

#include "svg/repeaters/Transformer.h"
#include "vg/Path.h"

namespace tyx::svg {

// Chains up to eight paths: stage k moves the copies along path k by its
// envelope's distance, each stage composed onto the previous one's frame.
// Copy i runs i x timeStep behind copy 0.
//
// Stream: "MUTR" v1.1 (any version read); layout in MultiTransformer::describe.
// More than maxStages stages or maxPlacements placements fail the read.
class MultiTransformer : public Transformer {
public:
    static constexpr uint64_t maxStages = 8;

    MultiTransformer();
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(MultiTransformer);
    // Stages copied; the copy's drawable children (cloned) become its
    // sources, hidden and unlisted.
    core::Ref<Node> clone() const override;
    // The node update, then every placement from the stages.
    void update(double time) override;

    // Stages in use, at most maxStages.
    uint64_t stageCount = 0;
    // All maxStages entries always hold an object.
    std::array<core::Ref<vg::Path>, maxStages> stagePaths;
    std::array<core::Ref<math::Envelope>, maxStages> stageEnvelopes;
    double timeStep = 1;
    double timeScale = 1;
};

} // namespace tyx::svg
