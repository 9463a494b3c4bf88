#pragma once

#include "svg/Drawable.h"

namespace tyx::svg {

// A flip-book: collects its drawable children as frames (hiding them from
// the renderer) and draws exactly one, picked from the time by
// `sequenceStart`, `frameDuration` and `sequenceMode`.
//
// Stream: "PSEQ" v1.1 (any version read); layout in PathSequence::describe.
// Reading forgets the frames, which the next update collects again.
class PathSequence : public Drawable {
public:
    enum Mode : uint64_t { Clamp = 0, Repeat = 1, PingPong = 2 }; // other values clamp

    PathSequence();
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(PathSequence);
    // Children cloned; frames collected from them at the first update.
    core::Ref<Node> clone() const override;
    // The node update, the frames collected when not yet, then currentFrame.
    void update(double time) override;
    // Frame `currentFrame` under the given transform.
    void draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) override;
    // Collects the frames (once) and takes the box of their local bounds.
    void computeBounds() override;
    void prepare(vg::Context& context) override;
    void releaseLinks() override;

    // The frame shown at `time` among `frameCount` frames.
    uint64_t frameAt(double time, uint64_t frameCount) const;
    // The triangle wave over [0, length] that ping-pong mode follows.
    static double pingPong(double u, double length);

    // Drawable children at the time they were collected; held, so that a
    // child list changed later leaves no frame dangling.
    std::vector<core::Ref<Drawable>> frames;
    float sequenceStart = 0;
    float frameDuration = 1;
    uint64_t sequenceMode = Clamp;
    uint64_t currentFrame = 0;
    bool framesCollected = false;
};

} // namespace tyx::svg
