/*
 * Serializes and runs a flip-book node. Reading drops the collected frames. update collects the
 * drawable children as frames through computeBounds when they are not yet collected, then picks
 * currentFrame from the time. draw renders only that frame. frameAt maps time to an index in
 * clamp, repeat or ping-pong mode, and pingPong supplies the triangle wave.
 */
#include "svg/graphs/PathSequence.h"

#include <cmath>

#include "core/Factory.h"

namespace tyx::svg {

class PathSequenceCreator final : public core::CreatorFor<PathSequence> {};
static PathSequenceCreator pathSequenceCreator;

namespace {
constexpr io::ChunkHeader pathSequenceHeader("PSEQ", 1, 1);
constexpr double tiny = 1e-20;
} // namespace

PathSequence::PathSequence() = default;

// "PSEQ", drawable data, sequenceStart, frameDuration, sequenceMode.
template <class Self, class Ar> bool PathSequence::describe(Self& self, Ar& ar) {
    if constexpr (Ar::reading) {
        // The frames belong to the old child list; clearing them and the flag makes the next
        // update collect them again.
        self.frames.clear();
        self.framesCollected = false;
        self.currentFrame = 0;
    }
    return ar.chunk(pathSequenceHeader) && Drawable::fields(self, ar) &&
           ar(self.sequenceStart, self.frameDuration, self.sequenceMode);
}

TYX_DEFINE_FIELDS(PathSequence)

bool PathSequence::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool PathSequence::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> PathSequence::clone() const {
    core::Ref<PathSequence> copy(new PathSequence);
    copy->sequenceStart = sequenceStart;
    copy->frameDuration = frameDuration;
    copy->sequenceMode = sequenceMode;
    copyTo(*copy);
    return copy;
}

double PathSequence::pingPong(double u, double length) {
    // A zero-length wave, as with one frame in ping-pong mode, stays at 0 instead of dividing by
    // zero.
    if (std::fabs(length) < tiny) return 0;
    const double w = std::floor(u / length);
    const double r = u - w * length;
    // Example with length 3: u = 4 gives w = 1 and r = 1, an odd period, so 3 - 1 = 2; u = 7 gives
    // w = 2 and r = 1, an even period, so 1.
    return std::fmod(w, 2.0) != 0 ? length - r : r;
}

// A frame index is never past the last frame, whatever the mode and time.
uint64_t PathSequence::frameAt(double time, uint64_t frameCount) const {
    double u = (time - double(sequenceStart)) / double(frameDuration);
    if (!(u > 0) || frameCount == 0) return 0; // NaN as well
    const double n = double(frameCount);
    // Example: start 2, duration 0.5 and time 4.75 give u = 5.5. With 4 frames, repeat gives 1.5
    // (frame 1), ping-pong over length 3 gives 0.5 (frame 0), and clamp gives 5, held to frame 3.
    switch (sequenceMode) {
    case Repeat: u -= std::floor(u / n) * n; break;
    case PingPong: u = pingPong(u, n - 1); break;
    default: break;
    }
    const double frame = std::floor(u);
    if (!(frame >= 0)) return 0;
    return frame >= n - 1 ? frameCount - 1 : uint64_t(frame);
}

void PathSequence::update(double time) {
    Node::update(time);
    // A read or a clone leaves framesCollected false, so the frames are gathered at its first
    // update.
    if (!framesCollected) computeBounds();
    currentFrame = frameAt(time, frames.size());
}

void PathSequence::draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) {
    if (currentFrame >= frames.size()) return;
    Drawable& frame = *frames[currentFrame];
    NodeTransform copy = transform;
    // The frame is hidden from the renderer, so its own local matrix is applied here under the
    // sequence's world matrix.
    copy.worldMatrix = transform.worldMatrix * frame.transform().localMatrix;
    frame.draw(context, viewMatrix, copy);
}

void PathSequence::computeBounds() {
    if (frames.empty()) {
        frames.reserve(8);
        for (Node* child = firstChild(); child; child = child->nextSibling())
            if (auto* drawable = dynamic_cast<Drawable*>(child)) {
                drawable->setFlag(Visible, false);
                frames.emplace_back(drawable);
            }
    }
    math::Box2 bounds;
    for (const auto& frame : frames) {
        if (!frame->localBounds().hasArea()) frame->computeBounds();
        bounds.add(frame->localBounds());
    }
    framesCollected = true;
    setLocalBounds(bounds);
}

void PathSequence::prepare(vg::Context& context) {
    for (const auto& frame : frames)
        frame->prepare(context);
}

void PathSequence::releaseLinks() {
    frames.clear();
    framesCollected = false;
    Drawable::releaseLinks();
}

} // namespace tyx::svg
