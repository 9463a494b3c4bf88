/*
 * Emits from a model's path. accumulate copies the model's world matrix once per emission pass,
 * and each spawn picks a random distance along the path, places the particle there in scene
 * coordinates and aims it along the transformed tangent. The model is shared with copies and
 * dropped by releaseLinks.
 */
#include "svg/simulation/PathEmitter.h"

#include <cmath>

#include "core/Factory.h"
#include "svg/Model.h"
#include "svg/simulation/SimulationMath.h"
#include "vg/Path.h"

namespace tyx::svg {

class PathEmitterCreator final : public core::CreatorFor<PathEmitter> {};
static PathEmitterCreator pathEmitterCreator;

namespace {
constexpr io::ChunkHeader header("PTEM", 1, 2);
}

template <class Self, class Ar> bool PathEmitter::describe(Self& self, Ar& ar) {
    return ar.chunk(header) && ParticleEmitter::fields(self, ar) && ar.optionalPointer(self.model);
}

TYX_DEFINE_FIELDS(PathEmitter)

bool PathEmitter::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool PathEmitter::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> PathEmitter::clone() const {
    core::Ref<PathEmitter> copy(new PathEmitter);
    copyTo(*copy);
    return copy;
}

void PathEmitter::copyTo(Node& target) const {
    if (auto* emitter = dynamic_cast<PathEmitter*>(&target)) emitter->model = model;
    ParticleEmitter::copyTo(target);
}

void PathEmitter::releaseLinks() {
    model.reset();
    ParticleEmitter::releaseLinks();
}

void PathEmitter::accumulate(double dt) {
    placement_ = model ? model->transform().worldMatrix : math::Mat3::identity();
    ParticleEmitter::accumulate(dt);
}

void PathEmitter::spawn(double dt, Particle& p) {
    ParticleEmitter::spawn(dt, p);
    // The base spawn runs first: the varied speed it sets is used for the velocity below, and its
    // four draws come before r.
    if (!model) {
        p.position = p.previousPosition = p.velocity = {0, 0};
        return;
    }
    const float r = random();
    // A model without a path emits from the model's origin along its x axis.
    math::Vec2 point{0, 0}, tangent{1, 0};
    if (vg::Path* path = model->path.get()) {
        // fabs maps the draw from [-1, 1) to [0, 1], so r = -0.25 on a path of length 40 gives
        // distance 10.
        const float distance = std::fabs(r) * float(path->getLength());
        path->getPointAtDistance(int64_t(path->commands().size()), distance, point, tangent);
    }
    p.position = p.previousPosition = placement_.transformPoint(point);
    p.velocity = placement_.transformVector(simulation::normalise(tangent)) * p.speed * float(dt);
}

} // namespace tyx::svg
